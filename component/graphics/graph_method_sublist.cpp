// Inserting a sublist for the graph methods: at the end of the list under its name; a failure is
// logged with the name and what the caller was doing, and both lists are printed for diagnosis.
#include <cstring>
#include <string_view>

#include "component/graphics/graph_methods.h"
#include "host/print.h"

int rsoinsl(qor_list* list, qor_list_id sublist, const char* name, int name_length, const char* caller,
            int caller_length) {
    if (name == nullptr) name_length = 0;
    else if (name_length < 0) name_length = static_cast<int>(std::strlen(name));
    if (caller == nullptr) caller_length = 0;
    else if (caller_length < 0) caller_length = static_cast<int>(std::strlen(caller));
    const std::string_view item(name == nullptr ? "" : name, static_cast<size_t>(name_length));
    if (slinsl(list, sublist, QOR_SL_APPEND, item) == 0) return 0;
    xpmlog(598, 112, name_length, name == nullptr ? "" : name, caller_length, caller == nullptr ? "" : caller);
    if (list != nullptr) slput(list, "The invalid list: ", 2);
    qor_list* inserted = slistp(sublist);
    if (inserted != nullptr) slput(inserted, "The invalid sublist: ", 2);
    return 1;
}
