// The token a connection must present in its hello: drawn at the server's start, written to a
// file that only the server's user can read, compared in constant time, removed at the end.
#pragma once
#include <string>
#include <string_view>

namespace qor::om {

// 32 random bytes from the kernel as 64 hex digits; empty when none can be had.
std::string draw_token();
// Where the token file goes when --token-file does not say: beside the first Unix socket served,
// else $XDG_RUNTIME_DIR/velmora/serve-PORT.token, else $HOME/.cache/qor/serve-PORT.token (the
// directories made with mode 0700; one already there is used only when it is the user's own,
// private_directory.h). Empty, with the reason in why, when there is no such place.
std::string default_token_path(const std::string& first_socket_path, int first_port, std::string& why);
// Writes the token and a line end to a new file of mode 0600 in a directory of the user's own
// (private_directory.h: one another user owns, or that its group or others may write in, is
// refused, naming it); a file already there is never replaced. Empty when written, else why not.
std::string write_token_file(const std::string& path, const std::string& token);
// True when the two are equal; the time taken does not depend on where they differ.
bool same_token(std::string_view presented, std::string_view expected);

}  // namespace qor::om
