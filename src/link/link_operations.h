// The ten operations of the printer maker's link library, each named once with its export
// number, its parameters (the library's binary interface) and the names that pass them on.
// Everything that lists the operations is made from this table: the raw entry points and the
// LinkApi table (link_api.h), the binding by export number or by name (link_loader.cpp), the
// simulator's exports, and the export files of the libraries the build makes, which
// cmake/gen_link_exports.cmake reads from this file: keep one operation on one line.
//
// Every parameter is a 32-bit value or a pointer, so a 32-bit __stdcall export name carries 4
// bytes for each (LinkOpen@8). The types need link_api.h's LinkError and PrinterStatus.
//
// X(name, export number, (parameters), (arguments))
#pragma once

// clang-format off
#define VN_LINK_OPERATIONS(X) \
  X(LinkOpen, 50, (int port, LinkError* err), (port, err)) \
  X(LinkClose, 3, (), ()) \
  X(LinkEnumPrinters, 6, (unsigned char* list), (list)) \
  X(LinkSelectPrinter, 8, (const unsigned char* serial, LinkError* err), (serial, err)) \
  X(LinkGetInfo, 9, (int tag, unsigned char* buffer, std::uint32_t* length), (tag, buffer, length)) \
  X(LinkSetInfo, 21, (int tag, unsigned char* buffer, std::uint32_t* length, LinkError* err), (tag, buffer, length, err)) \
  X(LinkGetStatus, 15, (PrinterStatus* status), (status)) \
  X(LinkBeginDownload, 51, (int target, std::uint32_t address, std::uint32_t size, LinkError* err), (target, address, size, err)) \
  X(LinkSendBlock, 53, (unsigned char* buffer, std::uint32_t* count, LinkError* err), (buffer, count, err)) \
  X(LinkEndDownload, 52, (LinkError* err), (err))
// clang-format on
