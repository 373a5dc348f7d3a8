// What a request must carry before the preview answers it. The server listens on the loopback
// only; on top of that a Host header other than the loopback address or localhost is refused (a
// page elsewhere that re-points its own name at 127.0.0.1 still sends its own name), and the API
// wants the random token of the printed address (another site open in the same browser cannot
// know it).
#pragma once

#include <string>
#include <string_view>

namespace lumivane::cli::preview {

// "127.0.0.1", "localhost" or "[::1]", with or without ":port" (and then exactly our port).
bool IsLoopbackHost(std::string_view host_header, int port);

// 32 hexadecimal digits from the system's random source.
std::string NewSessionToken();

// Compares in time independent of where the texts first differ.
bool TokenMatches(std::string_view given, std::string_view token);

}  // namespace lumivane::cli::preview
