#pragma once
// A URL as it may be shown or stored: without the password of its user:password@ part.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tk {

// "http://user:secret@host/a" -> "http://user@host/a"; the user stays, so a later run (or a
// reader of the log) still knows which login the URL asks for, and the server's 401 brings the
// password question back. Any other text is returned as it is.
std::string WithoutPassword(std::string_view url);

// Where the password of a URL's user:password@ stands: from its ':' to the '@' after it, both
// included; nullopt when the URL names none.
struct PasswordSpan {
  std::size_t colon = 0;
  std::size_t at = 0;
};
std::optional<PasswordSpan> FindPassword(std::string_view url);

}  // namespace tk
