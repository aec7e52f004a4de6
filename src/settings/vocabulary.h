// The words every part of a run speaks: the four programs a printer carries and the two main
// boards that pick a MAIN image.
#pragma once

namespace vn {

// The four programs a printer carries, in the order an upgrade sends them.
enum class Component { kUsb, kMain, kDsp, kTable };

// The main board revision; it picks the MAIN image and its texts.
enum class Board { kNewPcb, kOldPcb };

}  // namespace vn
