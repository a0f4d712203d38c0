// What makes a directory the user's own (private_directory.h).
#include "runtime/storage/private_directory.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qor::runtime {

const char* private_directory_refusal(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return "it is not a directory";
    if (st.st_uid != ::geteuid()) return "it is owned by another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "others than its owner may write in it";
    return nullptr;
}

}  // namespace qor::runtime
