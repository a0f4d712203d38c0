// Writing observations: put lists that define variables and move the caller's values into
// the observation buffer, and appending that buffer as a new observation.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "runtime/core/service_guard.h"
#include "runtime/storage/copy_steps.h"
#include "runtime/storage/dataset_internal.h"

using namespace qor::runtime;

namespace {

// One put-list entry: the layout index of the variable it defined, and the caller's buffer that
// each xyvput reads.
struct put_binding {
    int index;                    // variable index in the layout
    const void* source;
    int width;
};

// Appended observations are written out in blocks of about this size.
constexpr size_t kFlushBytes = 1 << 20;

}  // namespace

// Made by xvputi, filled by xvputd (each call defines a variable), closed by xvpute, copied into
// the record by xyvput and freed by xvputt.
struct qor_putlist {
    qor_dataset* dataset;
    int capacity;
    bool ended;
    std::vector<put_binding> bindings;
    std::vector<ds_copy_step> plan;   // the bindings as merged plain copies
};

int xvputi(qor_dataset* dataset, int count, qor_putlist** out) try {
    if (out != nullptr) *out = nullptr;
    if (dataset == nullptr || out == nullptr) return QOR_DS_NULL_ARGUMENT;
    if (count < 0) return QOR_DS_BAD_REQUEST;
    // Output and update data sets take put lists; input ones do not.
    if (dataset->access == QOR_OPEN_INPUT) return QOR_DS_WRONG_MODE;
    // The caller gets the list only after reserve succeeds. If reserve throws, the unique_ptr
    // frees it.
    std::unique_ptr<qor_putlist> list(new (std::nothrow) qor_putlist{dataset, count, false, {}, {}});
    if (list == nullptr) return QOR_DS_NO_STORAGE;
    list->bindings.reserve(static_cast<size_t>(count));
    *out = list.release();
    return 0;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)

int xvputd(qor_putlist* list, const qor_var_desc* desc, const void* source, int width, int* number) try {
    if (number != nullptr) *number = 0;
    if (list == nullptr || desc == nullptr || source == nullptr) return QOR_DS_NULL_ARGUMENT;
    if (list->ended || static_cast<int>(list->bindings.size()) >= list->capacity)
        return QOR_DS_BAD_REQUEST;
    if (desc->type == QOR_VAR_NUMERIC ? width != 8 : width < 1) return QOR_DS_BAD_VARIABLE;
    int index = -1;
    // Each binding defines a variable. index is its 0-based place in the layout, and *number
    // reports it 1-based.
    if (int rc = ds_define_variable(list->dataset, desc, &index)) return rc;
    list->bindings.push_back(put_binding{index, source, width});
    // a variable's offset and length never change once it is defined
    const ds_variable& v = list->dataset->layout.variables[static_cast<size_t>(index)];
    // The plain byte count is 8 for an 8-byte numeric, or the variable's length when the buffer is
    // at least that wide (longer input is cut). A 0 sends the step through conversion or padding.
    // Example: a 10-byte variable from a 15-byte buffer gives 10, and from a 6-byte buffer gives
    // 0.
    int plain = v.type == QOR_VAR_NUMERIC ? (v.length == 8 ? 8 : 0) : width >= v.length ? v.length : 0;
    // The cast only fits ds_plan_copy's pointer type. xyvput only reads from this pointer.
    ds_plan_copy(&list->plan, static_cast<int>(list->bindings.size()) - 1, v.offset, plain,
                 const_cast<char*>(static_cast<const char*>(source)));
    if (number != nullptr) *number = index + 1;
    return 0;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)

int xvpute(qor_putlist* list) try {
    if (list == nullptr) return QOR_DS_NULL_ARGUMENT;
    list->ended = true;
    return 0;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)

int xyvput(qor_putlist* list, int) try {
    // All bound buffers are copied into ds->record, the observation being built. Nothing is
    // appended until xoadd.
    if (list == nullptr) return QOR_DS_NULL_ARGUMENT;
    qor_dataset* ds = list->dataset;
    unsigned char* record = ds->record.data();
    for (const ds_copy_step& step : list->plan) {
        if (step.bytes > 0) {
            std::memcpy(record + step.offset, step.values, static_cast<size_t>(step.bytes));
            continue;
        }
        const put_binding& b = list->bindings[static_cast<size_t>(step.binding)];
        const ds_variable& v = ds->layout.variables[static_cast<size_t>(b.index)];
        unsigned char* to = record + v.offset;
        if (v.type == QOR_VAR_NUMERIC) {
            double value;
            std::memcpy(&value, b.source, 8);
            // ds_store_number converts the double to the variable's stored length.
            ds_store_number(to, v.length, value);
        } else if (b.width >= v.length) {
            std::memcpy(to, b.source, static_cast<size_t>(v.length));
        } else {
            // Shorter character input is blank-padded. Example: width 6 into a 10-byte variable
            // copies 6 bytes and sets 4 blanks.
            std::memcpy(to, b.source, static_cast<size_t>(b.width));
            std::memset(to + b.width, ' ', static_cast<size_t>(v.length - b.width));
        }
    }
    return 0;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)

int xvputt(qor_putlist* list) {
    delete list;
    return 0;
}

int xoadd(qor_obs_request* request) try {
    if (request == nullptr || request->dataset == nullptr) return QOR_DS_NULL_ARGUMENT;
    qor_dataset* ds = request->dataset;
    if (ds->access == QOR_OPEN_INPUT) return QOR_DS_WRONG_MODE;
    // Once a write has failed, every later add fails too.
    if (ds->write_failed) return QOR_DS_IO_ERROR;
    if (ds->layout.variables.empty()) return QOR_DS_BAD_VARIABLE;
    ds_fix_layout(ds);
    const size_t length = ds->record.size();
    if (ds->blank.size() != length) {
        // Made once: the layout is fixed from here on.
        ds->blank.assign(length, 0);
        ds_blank_record(ds->layout, ds->blank.data());
        ds->pending.reserve(kFlushBytes + length);
    }
    // Observations gather in pending until about kFlushBytes are held. Example: with 100-byte
    // records, the add that brings pending to 1048600 bytes writes it through ds_flush_pending.
    ds->pending.insert(ds->pending.end(), ds->record.begin(), ds->record.end());
    ds->layout.observations += 1;
    // The new observation becomes current, and next points just past it.
    ds->current = ds->layout.observations;
    ds->next = ds->current + 1;
    if (ds->access == QOR_OPEN_UPDATE) {
        // In update mode the new observation stays readable through a copy, because record is
        // reset below.
        ds->read_copy = ds->record;
        ds->current_bytes = ds->read_copy.data();
    } else {
        ds->current_bytes = nullptr;   // an output data set is not read
    }
    // record is reset to the blank values, so variables a put does not set start blank, not with
    // the previous observation's values.
    std::memcpy(ds->record.data(), ds->blank.data(), length);
    if (ds->pending.size() >= kFlushBytes) return ds_flush_pending(ds);
    return 0;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)
