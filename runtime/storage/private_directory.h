// What makes a directory the user's own: the process puts there what it will later trust (its
// machine code, the component server's token), so a directory another user owns, or that others
// may write in, is not used for it; anyone able to write there could plant or replace its files.
#pragma once

namespace qor::runtime {

// Why the directory open at `fd` is not private to the user, or nullptr when it is: a directory
// the process's user owns that neither its group nor others may write in.
const char* private_directory_refusal(int fd);

}  // namespace qor::runtime
