// List helpers of the model editor: numbers by position, a list copied without some items, and
// item names renamed by a rename list.
#include "modeleditor/list_helpers.h"

#include <string>
#include <string_view>

#include "common/files/names.h"
#include "host/lists.h"
#include "host/missing.h"

namespace {

// Empty views compare equal without calling zcomstr; otherwise the lengths must match and zcomstr
// must give 0 over that length.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || zcomstr(a.data(), b.data(), static_cast<int>(a.size())) == 0);
}

// Gives the item at `position` a new name, keeping its value, type and place.
bool rename_item(qor_list* list, int position, std::string_view name) {
    // The renamed copy is inserted at position, pushing the old item to position + 1, which is
    // then deleted. Any type other than number or character is taken as a sublist. false when any
    // step fails; a failed insert leaves the item as it was.
    char type = 0;
    if (slityp(list, position, &type) != 0) return false;
    int rc = 0;
    if (type == QOR_SL_NUMBER) {
        double value = 0;
        rc = slitmd(list, position, &value);
        if (rc == 0) rc = slinsd(list, value, position, name);
    } else if (type == QOR_SL_CHAR) {
        std::string_view value;
        rc = slitmc(list, position, &value);
        const std::string copy(value);   // the value points into the list, which the insert changes
        if (rc == 0) rc = slinsc(list, copy, position, name);
    } else {
        qor_list* sublist = nullptr;
        rc = slitml(list, position, &sublist);
        if (rc == 0) rc = slinsl(list, slid(sublist), position, name);
    }
    return rc == 0 && slditm(list, position + 1) == 0;
}

}  // namespace

// Every slot is set to missing first, then numeric items fill them in list order, others skipped.
// Example: items 1, 'a', 2 with n 3 give 1, 2, missing and return 2. Bad arguments return 0
// without writing.
int zgetnum(const qor_list* list, int n, double* out) {
    if (list == nullptr || n < 1 || out == nullptr) return 0;
    for (int i = 0; i < n; ++i) out[i] = qor::missing();
    int read = 0;
    const int count = slcnt(list);
    for (int position = 1; position <= count && read < n; ++position) {
        char type = 0;
        if (slityp(list, position, &type) != 0 || type != QOR_SL_NUMBER) continue;
        if (slitmd(list, position, &out[read]) == 0) ++read;
    }
    return read;
}

// Stores at positions first to first + n - 1, stopping at the first failing store with the earlier
// ones kept; n of 0 or less stores nothing and gives 0.
int zslsetd(qor_list* list, int first, const double* values, int n) {
    if (list == nullptr) return -1;
    for (int i = 0; i < n; ++i)
        if (slsitmd(list, first + i, values[i]) != 0) return -1;
    return 0;
}

// As zslsetd, each integer stored as a double.
int zslseti(qor_list* list, int first, const int32_t* values, int n) {
    if (list == nullptr) return -1;
    for (int i = 0; i < n; ++i)
        if (slsitmd(list, first + i, static_cast<double>(values[i])) != 0) return -1;
    return 0;
}

// As zslsetd in reverse: stops at the first item that cannot be read as an integer, leaving later
// slots unwritten.
int zslgeti(const qor_list* list, int first, int32_t* out, int n) {
    if (list == nullptr) return -1;
    for (int i = 0; i < n; ++i)
        if (slitmi(list, first + i, &out[i]) != 0) return -1;
    return 0;
}

// *out stays null unless a non-empty copy is returned, which the caller then owns; -1 when the
// copy cannot be made, with nothing left allocated.
int slcmplc(const qor_list* list, const qor_list* exclude, qor_list** out) {
    *out = nullptr;
    if (list == nullptr || slcnt(list) == 0) return 0;
    qor_list* copy = nullptr;
    if (slnewl(&copy, nullptr, 84) == 0) return -1;
    if (slcopy(list, copy) == 0) {
        sldel(copy, 0);
        return -1;
    }
    if (exclude != nullptr && slcnt(exclude) > 0) {
        // Removing from the end keeps the positions still to be visited in place; unnamed items
        // are always kept.
        for (int position = slcnt(copy); position >= 1; --position) {
            std::string_view name;
            if (slni(copy, position, &name) == 0 && !name.empty() && slsrchn(exclude, name) > 0)
                slditm(copy, position);
        }
    }
    const int count = slcnt(copy);
    // A copy emptied by the exclusions is freed and 0 returned.
    if (count == 0) {
        sldel(copy, 0);
        return 0;
    }
    *out = copy;
    return count;
}

// Pairs are applied in list order to every matching item, so A to B followed by B to C turns A
// into C. Pairs lacking OLD or NEW, with an empty name, or whose two names compare equal under
// same_ignoring_case are skipped. The count is of pairs applied, including those matching no item;
// a failed rename is not reported.
int zslsrch(const qor_list* renames, qor_list* names) {
    if (renames == nullptr || names == nullptr) return 0;
    int applied = 0;
    const int pairs = slcnt(renames);
    for (int i = 1; i <= pairs; ++i) {
        qor_list* pair = nullptr;
        if (slitml(renames, i, &pair) != 0 || pair == nullptr) continue;
        std::string_view old_name, new_name;
        if (slgnc(pair, "OLD", &old_name) != 0 || slgnc(pair, "NEW", &new_name) != 0) continue;
        if (old_name.empty() || new_name.empty() || same_ignoring_case(old_name, new_name)) continue;
        const std::string from(old_name), to(new_name);
        for (int position = 1; position <= slcnt(names); ++position) {
            std::string_view name;
            if (slni(names, position, &name) == 0 && same_ignoring_case(name, from)) rename_item(names, position, to);
        }
        ++applied;
    }
    return applied;
}
