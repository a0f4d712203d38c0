// Registration of an output's result databases in the host's registry: the routines that the
// upkeep of outputs, deleting outputs and saving environments call (slot 93, rssrmbs, is in the
// entry table).
#pragma once
#include <string>

#include "engine/tables/control_structure.h"
#include "engine/tables/output_records.h"

// Registers every database of the output's result library (null: only the first-call handling).
// The registration program's RC; 0 when the library holds no database; 1 on a failure before it.
int rssrmbs(RSKCON* con, RSKOUTOBJ* output);
// Registers one database `name` (length bytes) of the library `libref` (8 characters). RC.
int rssrmbt(RSKCON* con, const char* libref, const char* name, int length);
// Makes sure the output's library is registered under its name with the output's path. 0 or 1.
int rssrmbr(RSKCON* con, RSKOUTOBJ* output);
// 1 when the library (8 characters) holds a registry (CNTAINER, and MRRGSTRY with observations).
int rssrmbx(RSKCON* con, const char* libref);
// After an output's files moved: the registration of its library takes the output's new path.
int rssrmbm(RSKCON* con, RSKOUTOBJ* output);
// The registration of that name (when there is one) takes a new path: what rssrmbm does once
// the output's library name is known, and what saving an environment does for each output
// directory it moves. 0 or 1.
int registration_follows(RSKCON* con, const std::string& name, const std::string& path);
// The library name a directory's last component gives (as the host names the library of a path):
// its first 8 characters upper case; empty when they are no valid library name.
std::string output_library_name(const std::string& path);
// Deletes the registration of a directory when it is registered. 0 or 1.
int rssrmbz(RSKCON* con, const char* path, int length);
// Deletes the repository registered under the output's library name. 0 or 1.
int rssrmbd(RSKCON* con, RSKOUTOBJ* output);
// The refresh call ("_ALL_" refreshes every registration). 0.
int rssrmbc(RSKCON* con, const char* name, int length);
// Deletes the registration of that name when there is one: 0, or 1 when a service failed.
int deleteReposRegister(RSKCON* con, const char* name, int length);
// Whether a directory is registered: 1 with the registration's name in `name` (60 characters,
// blank-padded), 0 when it is not, -1 when the answer is ambiguous or a service failed.
int checkRegisteredDirectory(RSKCON* con, const char* path, int length, char* name);
