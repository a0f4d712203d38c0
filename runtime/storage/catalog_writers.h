// Which writer a catalog transaction belongs to: each procedure step is one writer (a step nested
// in another, through SUBMIT, is a writer of its own), so that a step tells its own changes of an
// environment's catalog from another's save, in this process as in another.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qor::runtime {

struct catalog_db;

// Makes a new writer current for a step; the previous one is handed back to restore at its end.
uint64_t enter_catalog_writer();
void leave_catalog_writer(uint64_t previous);

// The connection the current writer keeps open to the catalog file at path while it changes it
// in place, for one more write through it; null when it keeps none that is free, and the write
// opens a connection of its own.
std::shared_ptr<catalog_db> writer_connection(const std::string& path) noexcept;

}  // namespace qor::runtime
