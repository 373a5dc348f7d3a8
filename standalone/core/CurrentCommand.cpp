/*
 * Keeps one command pointer per thread; nested scopes chain through previous_, so they must be
 * destroyed in reverse order of construction.
 */
#include "standalone/core/CurrentCommand.h"

namespace lumivane::standalone {
namespace {
thread_local HostCommand* current_command = nullptr;
}  // namespace

HostCommand* CurrentCommand() { return current_command; }

CurrentCommandScope::CurrentCommandScope(HostCommand& command) : previous_(current_command) {
  current_command = &command;
}

CurrentCommandScope::~CurrentCommandScope() { current_command = previous_; }

}  // namespace lumivane::standalone
