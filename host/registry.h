// The result-database registry of the host: registrations (a name, a directory path and a
// description) of the result libraries whose multidimensional databases reports read, the
// databases recorded for each, the information maps published over cubes and the metadata
// libraries. It is one SQLite file, registry.qor7breg, in the directory the host option
// METAREPOSITORY names, else in the QORUSER library (layout in docs/formats.md). Every change is
// one transaction; a damaged file, or one written by a newer release, is refused and never
// rewritten. Nothing here connects to a server: the METASERVER family of options only names.
#pragma once
#include <string>
#include <vector>

#include "host/export.h"

struct qor_list;

// Result codes besides 0 (xprrlog knows their texts).
enum : int {
    QOR_REG_NOT_FOUND = static_cast<int>(0x80410001u),    // no registration of that name or condition
    QOR_REG_DAMAGED = static_cast<int>(0x80410002u),      // the registry file is not a registry or is damaged
    QOR_REG_NEWER = static_cast<int>(0x80410003u),        // written by a newer release
    QOR_REG_IO = static_cast<int>(0x80410004u),           // the file cannot be read or written (busy, full)
    QOR_REG_NO_PLACE = static_cast<int>(0x80410005u),     // neither METAREPOSITORY nor QORUSER gives a directory
    QOR_REG_BAD_CONDITION = static_cast<int>(0x80410006u),// a selection other than OBJNAME='..' or ID='..'
    QOR_REG_EXISTS = static_cast<int>(0x80410007u),       // the new name is held by another registration
    QOR_REG_BAD_ARGUMENT = static_cast<int>(0x80410008u), // an empty name or path, or one too long
    QOR_REG_NO_MEMORY = static_cast<int>(0x80410009u),    // memory exhausted
    QOR_REG_NO_PROGRAM = static_cast<int>(0x8041000Au),   // afxvql: no such registration program
};

// The schema version this build writes; a file of a higher version is refused.
enum : int { QOR_REGISTRY_SCHEMA = 1 };

namespace qor::runtime {

// One registration. `id` is "A0000001." and the 8-character identifier of the directory `path`
// named when it was recorded (blank when the directory did not exist then).
struct Registration {
    std::string name;          // OBJNAME, upper case, at most 60 characters
    std::string path;          // PATH, at most 1024 characters
    std::string description;   // DESC
    std::string id;
    double created = 0;        // host date-times
    double modified = 0;
};

// One database recorded under a registration.
struct RegisteredDatabase {
    std::string registration;  // the registration's name
    std::string member;        // the database member
    std::string two_level;     // "LIBREF.MEMBER"
    std::string label;
    std::string tables;        // table names, blank-separated
    std::string variables;     // class and analysis variable names, blank-separated
};

// One published information map.
struct PublishedMap {
    std::string name, cube, folder, block;
    double recorded = 0;
};

// A metadata library recorded in the registry: its name (upper case) and its directory.
struct MetadataLibrary {
    std::string name, directory;
};

// The registry file's path: <METAREPOSITORY>/registry.qor7breg, else <QORUSER>/registry.qor7breg.
// 0 or QOR_REG_NO_PLACE.
QOR_HOST_API int registry_file(std::string* path);

// The 8-character identifier of an existing directory, stable while it exists (made from its
// device and inode numbers); eight blanks when it does not exist or is no directory.
QOR_HOST_API std::string directory_identifier(const std::string& path);

// The registrations whose name is `name` (case ignored): 0 or 1 here, since names are unique.
QOR_HOST_API int registry_count(const std::string& name, int* count);
// The registration of that name: 0, QOR_REG_NOT_FOUND or a failure.
QOR_HOST_API int registry_find(const std::string& name, Registration* out);
// The registrations a condition selects: "OBJNAME='name'" or "ID='identifier'". 0 (none
// selected is 0 with an empty list), QOR_REG_BAD_CONDITION or a failure.
QOR_HOST_API int registry_select(const std::string& condition, std::vector<Registration>* out);
// Creates a registration; its identifier is taken from its path. QOR_REG_EXISTS when the name is
// held.
QOR_HOST_API int registry_create(const std::string& name, const std::string& path, const std::string& description);
// Writes back a registration found or selected before under `old_name`: its (new) name and its
// (new) path, in one transaction; recorded databases follow a rename. QOR_REG_EXISTS when the new
// name is held by another registration; QOR_REG_NOT_FOUND when old_name is gone.
QOR_HOST_API int registry_write_back(const std::string& old_name, const Registration& changed);
// Deletes the registration of that name and its recorded databases (QOR_REG_NOT_FOUND when
// none). delete_repository does the same and also forgets the library's metadata directory.
QOR_HOST_API int registry_delete(const std::string& name);
QOR_HOST_API int registry_delete_repository(const std::string& name);
// Refresh: with "_ALL_" every registration whose directory is gone is dropped (a note names
// each) and the identifiers of the others are taken again; with a name, that registration only.
QOR_HOST_API int registry_refresh(const std::string& name);
// Replaces the databases recorded under a registration (which must exist).
QOR_HOST_API int registry_record_databases(const std::string& registration,
                                           const std::vector<RegisteredDatabase>& databases);
// Whole listings, in name order. A missing registry file lists nothing.
QOR_HOST_API int registry_list(std::vector<Registration>* registrations, std::vector<RegisteredDatabase>* databases);
QOR_HOST_API int registry_maps(std::vector<PublishedMap>* maps);

// Records a published information map (name, cube, folder and the whole publication block),
// replacing one of the same name. The cube builder calls it for every cube it publishes.
QOR_HOST_API int registry_record_map(const std::string& name, const std::string& cube, const std::string& folder,
                                     const std::string& block);
// The directory of a metadata library: <registry directory>/libraries/<name lower case>/, made
// when missing and recorded in the registry. 0 and the directory, or a failure.
QOR_HOST_API int registry_metadata_library(const std::string& name, std::string* directory);
// The metadata libraries recorded, by name (none when there is no registry file yet). 0 or a failure.
QOR_HOST_API int registry_metadata_libraries(std::vector<MetadataLibrary>* libraries);

// The host's global list of a number (made empty on first use, kept for the process). The
// registration programs read list 76, the command list.
QOR_HOST_API qor_list* global_list(int number);

}  // namespace qor::runtime

// Runs a registration program of the host, entry `entry` of catalog `catalog` in library
// `library` with member type `type` (blank-padded 8-character library and type), with its
// argument list: REGMDDBS registers every database named in MDDBS of library REPONAME, REGMDDB
// the one database MDDBNAME. The program sets RC and RCMSG in the list; it also writes the
// library's registry data sets CNTAINER and MRRGSTRY. The model editor's help program, entry
// RISKHELP of catalog RISKUI, writes the help of the list's TOPIC and sets RC to 0. 0, or
// QOR_REG_NO_PROGRAM for an entry that is no program of the host (the list is then left alone).
QOR_HOST_API int afxvql(const char* library, const char* catalog, const char* entry, const char* type,
                        qor_list* arguments);
