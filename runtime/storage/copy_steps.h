// Copy plans of get and put lists: adjacent plain copies between an observation record and the
// caller's values merged into one memcpy, so a list moves a row in a few calls, not one per value.
#pragma once

#include <vector>

namespace qor::runtime {

struct ds_copy_step {
    int binding;    // the (first) binding of the list this step carries out
    int offset;     // where the step starts in the observation record
    int bytes;      // bytes of a plain copy; 0: the binding converts or pads, done one by one
    char* values;   // where the step starts on the caller's side
};

// Appends one binding to a plan. plain_bytes > 0 says the value is copied unchanged (an 8-byte
// number, a character value of the stored length); it joins the last step when that is plain too
// and both sides continue exactly where it ends. Bindings stay in list order, so a variable
// bound twice still ends with the later value.
inline void ds_plan_copy(std::vector<ds_copy_step>* plan, int binding, int offset, int plain_bytes, char* values) {
    if (plain_bytes > 0 && !plan->empty()) {
        ds_copy_step& last = plan->back();
        if (last.bytes > 0 && last.offset + last.bytes == offset && last.values + last.bytes == values) {
            last.bytes += plain_bytes;
            return;
        }
    }
    plan->push_back(ds_copy_step{binding, offset, plain_bytes, values});
}

}  // namespace qor::runtime
