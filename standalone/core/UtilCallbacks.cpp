/*
 * Fills the utility table with iterators, compositing calls and ANSI functions. The two string
 * functions ask HostBufferSize whether the destination is one of the current command's own
 * buffers: a nonzero answer bounds the write, and 0 selects the plain C call. The lookup relies on
 * CurrentCommand, so it recognises those buffers only on a thread with an active
 * CurrentCommandScope.
 */
#include "standalone/core/UtilCallbacks.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "standalone/HostCommand.h"
#include "standalone/compositing/Compositing.h"
#include "standalone/core/CurrentCommand.h"
#include "standalone/core/HostTrig.h"
#include "standalone/iteration/Iterators.h"

namespace lumivane::standalone {
namespace {

// One implementation on every platform: the builds must hand the effect the same bits.
double Sin(double v) { return HostSin(v); }
double Cos(double v) { return HostCos(v); }
double Tan(double v) { return std::tan(v); }
double Sqrt(double v) { return std::sqrt(v); }
double Fabs(double v) { return std::fabs(v); }
double Atan2(double y, double x) { return std::atan2(y, x); }

}  // namespace

std::size_t HostBufferSize(const void* destination) {
  const HostCommand* command = CurrentCommand();
  if (command == nullptr || destination == nullptr) return 0;
  // Matches exact start addresses only; a pointer into the middle of return_msg gives 0.
  if (destination == command->out_data.return_msg) return sizeof command->out_data.return_msg;
  if (destination == command->out_data.name) return sizeof command->out_data.name;
  for (const PF_ParamDef& record : command->param_records) {
    if (destination == record.name) return sizeof record.name;
  }
  return 0;
}

A_long HostSprintf(A_char* buffer, const A_char* format, ...) {
  std::va_list args;
  va_start(args, format);
  int written = 0;
  if (const std::size_t bound = HostBufferSize(buffer)) {
    written = std::vsnprintf(buffer, bound, format, args);
    // vsnprintf returns the length of the untruncated text: with a bound of 32, 40 characters are
    // reported as the 31 stored. The cast keeps the comparison signed, so a negative error result
    // passes through.
    if (written >= static_cast<int>(bound)) written = static_cast<int>(bound) - 1;
  } else {
    written = std::vsprintf(buffer, format, args);
  }
  va_end(args);
  return written;
}

A_char* HostStrcpy(A_char* dest, const A_char* src) {
  if (const std::size_t bound = HostBufferSize(dest)) {
    // Stopping at bound - 1 leaves room for the terminator; bound is nonzero in this branch, so
    // the subtraction cannot wrap.
    const std::size_t length = strnlen(src, bound - 1);
    std::memcpy(dest, src, length);
    dest[length] = '\0';
    return dest;
  }
  return std::strcpy(dest, src);
}

PF_UtilCallbacks MakeUtilCallbacks() {
  PF_UtilCallbacks utils{};
  utils.iterate = Iterate8;
  utils.iterate16 = Iterate16;
  utils.transfer_rect = TransferRect;
  utils.fill = Fill;
  utils.ansi.sin = Sin;
  utils.ansi.cos = Cos;
  utils.ansi.tan = Tan;
  utils.ansi.sqrt = Sqrt;
  utils.ansi.fabs = Fabs;
  utils.ansi.atan2 = Atan2;
  utils.ansi.sprintf = HostSprintf;
  utils.ansi.strcpy = HostStrcpy;
  return utils;
}

}  // namespace lumivane::standalone
