// Host modules built into the runtime (the methods compiler, model solver, databases, function
// manager): each installs by publishing its service vector when a module asks for it by name.
#pragma once

namespace qor::runtime {

using host_module_install_fn = int (*)(int code);

// The installer of a built-in host module by lower-case name; null when the name is not one.
host_module_install_fn find_host_module(const char* name);

// Replace the installer of a host module (later services register their real tables).
void register_host_module(const char* name, host_module_install_fn install);

// Whether the last module library that failed to load (qor_load_module) failed for want of memory.
bool module_load_ran_out_of_memory();

}  // namespace qor::runtime
