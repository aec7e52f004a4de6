// The words every part of a run speaks: the four programs a printer carries, the two main
// boards that pick a MAIN image, and the five image slots of the settings file.
#pragma once

#include <cstddef>
#include <iterator>

namespace vn {

// The four programs a printer carries, in the order an upgrade sends them.
enum class Component { kUsb, kMain, kDsp, kTable };

// The main board revision; it picks the MAIN image and its texts.
enum class Board { kNewPcb, kOldPcb };

// The image slots, each named once: X(id, member of the settings record, the settings file's
// section, component, board, the name in the file list, the name in the size error). Only MAIN
// has a slot per board; the others serve either board and are listed with kNewPcb. In the order
// the settings file is read and the files are measured and listed.
// clang-format off
#define VN_IMAGE_SLOTS(X) \
  X(kUsb, usb, "USB", kUsb, kNewPcb, "USB", "USB program") \
  X(kMainOldPcb, mainOldPcb, "MAIN_OLDPCB", kMain, kOldPcb, "MAIN(Old PCB)", "MAIN program (OLD PCB)") \
  X(kMainNewPcb, mainNewPcb, "MAIN_NEWPCB", kMain, kNewPcb, "MAIN(New PCB)", "MAIN program (NEW PCB)") \
  X(kDsp, dsp, "DSP", kDsp, kNewPcb, "DSP", "DSP program") \
  X(kTable, table, "TABLE", kTable, kNewPcb, "TABLE", "TABLE program")
// clang-format on

enum class SlotId {
#define VN_SLOT_ID(id, member, section, component, board, listName, sizeName) id,
  VN_IMAGE_SLOTS(VN_SLOT_ID)
#undef VN_SLOT_ID
};

// Every slot, in the order of the table.
inline constexpr SlotId kSlotIds[] = {
#define VN_SLOT_ID(id, member, section, component, board, listName, sizeName) SlotId::id,
    VN_IMAGE_SLOTS(VN_SLOT_ID)
#undef VN_SLOT_ID
};
inline constexpr std::size_t kSlotCount = std::size(kSlotIds);

// The facts of one slot, one row per slot of the table above, in its order.
struct SlotRow {
  SlotId id;
  const char* section;   // "USB", "MAIN_OLDPCB", "MAIN_NEWPCB", "DSP", "TABLE"
  Component component;   // whose image the slot holds
  Board board;           // the board a MAIN slot serves; kNewPcb for the others
  const char* listName;  // in the list of files: "MAIN(Old PCB)"
  const char* sizeName;  // in the size error: "MAIN program (OLD PCB)"
};

inline constexpr SlotRow kSlotRows[] = {
#define VN_SLOT_ROW(id, member, section, component, board, listName, sizeName) \
  {SlotId::id, section, Component::component, Board::board, listName, sizeName},
    VN_IMAGE_SLOTS(VN_SLOT_ROW)
#undef VN_SLOT_ROW
};

// The row of a slot: the ids count up from 0 in the table's order.
constexpr const SlotRow& SlotRowOf(SlotId slot) {
  return kSlotRows[static_cast<std::size_t>(slot)];
}

constexpr const char* SlotName(SlotId slot) {
  return SlotRowOf(slot).section;
}
constexpr const char* SlotListName(SlotId slot) {
  return SlotRowOf(slot).listName;
}
constexpr const char* SlotSizeName(SlotId slot) {
  return SlotRowOf(slot).sizeName;
}
constexpr Component ComponentOf(SlotId slot) {
  return SlotRowOf(slot).component;
}
constexpr Board SlotBoard(SlotId slot) {
  return SlotRowOf(slot).board;
}

// The slot whose image a printer with `board` gets for `component`: the component's one slot,
// or for MAIN the board's.
constexpr SlotId SlotFor(Component component, Board board) {
  for (const SlotRow& row : kSlotRows) {
    if (row.component == component && (component != Component::kMain || row.board == board)) {
      return row.id;
    }
  }
  return SlotId::kUsb;
}

// "USB", "MAIN", "DSP", "TABLE".
constexpr const char* ComponentName(Component component) {
  switch (component) {
    case Component::kUsb:
      return "USB";
    case Component::kMain:
      return "MAIN";
    case Component::kDsp:
      return "DSP";
    case Component::kTable:
      return "TABLE";
  }
  return "?";
}

// "new PCB", "old PCB".
constexpr const char* BoardName(Board board) {
  return board == Board::kOldPcb ? "old PCB" : "new PCB";
}

}  // namespace vn
