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

// The settings file's section of a slot: "USB", "MAIN_OLDPCB", "MAIN_NEWPCB", "DSP", "TABLE".
constexpr const char* SlotName(SlotId slot) {
  switch (slot) {
#define VN_SLOT_NAME(id, member, section, component, board, listName, sizeName) \
  case SlotId::id:                                                              \
    return section;
    VN_IMAGE_SLOTS(VN_SLOT_NAME)
#undef VN_SLOT_NAME
  }
  return "?";
}

// The slot's name in the list of files ("MAIN(Old PCB)") and in its size error ("MAIN program
// (OLD PCB)").
constexpr const char* SlotListName(SlotId slot) {
  switch (slot) {
#define VN_SLOT_LIST_NAME(id, member, section, component, board, listName, sizeName) \
  case SlotId::id:                                                                   \
    return listName;
    VN_IMAGE_SLOTS(VN_SLOT_LIST_NAME)
#undef VN_SLOT_LIST_NAME
  }
  return "?";
}
constexpr const char* SlotSizeName(SlotId slot) {
  switch (slot) {
#define VN_SLOT_SIZE_NAME(id, member, section, component, board, listName, sizeName) \
  case SlotId::id:                                                                   \
    return sizeName;
    VN_IMAGE_SLOTS(VN_SLOT_SIZE_NAME)
#undef VN_SLOT_SIZE_NAME
  }
  return "?";
}

// The component whose image a slot holds.
constexpr Component ComponentOf(SlotId slot) {
  switch (slot) {
#define VN_SLOT_COMPONENT(id, member, section, component, board, listName, sizeName) \
  case SlotId::id:                                                                   \
    return Component::component;
    VN_IMAGE_SLOTS(VN_SLOT_COMPONENT)
#undef VN_SLOT_COMPONENT
  }
  return Component::kUsb;
}

// The board a MAIN slot serves; kNewPcb for the others.
constexpr Board SlotBoard(SlotId slot) {
  switch (slot) {
#define VN_SLOT_BOARD(id, member, section, component, board, listName, sizeName) \
  case SlotId::id:                                                               \
    return Board::board;
    VN_IMAGE_SLOTS(VN_SLOT_BOARD)
#undef VN_SLOT_BOARD
  }
  return Board::kNewPcb;
}

// The slot whose image a printer with `board` gets for `component`.
constexpr SlotId SlotFor(Component component, Board board) {
#define VN_SLOT_FOR(id, member, section, slotComponent, slotBoard, listName, sizeName) \
  if (component == Component::slotComponent &&                                         \
      (component != Component::kMain || board == Board::slotBoard))                    \
    return SlotId::id;
  VN_IMAGE_SLOTS(VN_SLOT_FOR)
#undef VN_SLOT_FOR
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
