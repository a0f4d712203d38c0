// Reading observations: sequential and by-number access, pointing and noting positions, and
// get lists that copy the current observation's values into the caller's buffers.
#include <cstring>
#include <new>
#include <vector>

#include "host/print.h"
#include "runtime/core/service_guard.h"
#include "runtime/storage/copy_steps.h"
#include "runtime/storage/dataset_internal.h"

using namespace qor::runtime;

namespace {

// One get-list entry: where a variable sits in the stored observation (offset, length, type) and
// the caller's buffer with its width. For numerics the width is always 8, as xvgetd checks.
struct get_binding {
    int offset;
    int length;
    int type;
    void* destination;
    int width;
};

// Copies one stored value out: a numeric into a double, a character cut or blank-padded.
inline void deliver(const unsigned char* record, const get_binding& b) {
    // Numerics go through ds_load_number, so a stored length other than 8 is turned into a full
    // double before the 8-byte copy.
    if (b.type == QOR_VAR_NUMERIC) {
        double value = ds_load_number(record + b.offset, b.length);
        std::memcpy(b.destination, &value, 8);
    } else if (b.width <= b.length) {
        // A buffer no wider than the stored value gets only its first width bytes, and no
        // terminating zero is added.
        std::memcpy(b.destination, record + b.offset, static_cast<size_t>(b.width));
    } else {
        // A wider buffer gets the whole value and then blanks. Example: a 10-byte variable into a
        // 15-byte buffer copies 10 bytes and sets the last 5 to ' '.
        std::memcpy(b.destination, record + b.offset, static_cast<size_t>(b.length));
        std::memset(static_cast<char*>(b.destination) + b.length, ' ', static_cast<size_t>(b.width - b.length));
    }
}

// Any mode but output can be read, so both input and update data sets qualify.
bool readable(const qor_dataset* ds) { return ds->access != QOR_OPEN_OUTPUT; }

// Variable numbers are 1-based. Zero, negatives or numbers past the last variable give null, which
// callers report as QOR_DS_NOT_FOUND.
const ds_variable* variable_of(const qor_dataset* ds, int number) {
    if (number < 1 || static_cast<size_t>(number) > ds->layout.variables.size()) return nullptr;
    return &ds->layout.variables[static_cast<size_t>(number - 1)];
}

}  // namespace

// Made by xvgeti, filled by xvgetd with at most capacity bindings, closed by xvgete, applied to
// the current observation by xyvget and freed by xvgett. The data set is not owned by the list.
struct qor_getlist {
    qor_dataset* dataset;
    int capacity;
    bool ended;
    std::vector<get_binding> bindings;
    std::vector<ds_copy_step> plan;   // the bindings as merged plain copies
};

// The observation number comes from ds->next for a sequential read, or from the request for a
// by-number read. Both paths then share the end-of-data test and ds_make_current.
int xoget(qor_obs_request* request, int kind) try {
    if (request == nullptr || request->dataset == nullptr) return QOR_DS_NULL_ARGUMENT;
    qor_dataset* ds = request->dataset;
    if (!readable(ds)) return QOR_DS_WRONG_MODE;
    int64_t k;
    if (kind == QOR_GET_NEXT) {
        k = ds->next;
    } else if (kind == QOR_GET_BY_NUMBER) {
        k = request->observation;
        // Only numbers below 1 are refused here. Numbers past the count fall through to the
        // end-of-data result below.
        if (k < 1) return QOR_DS_NO_OBSERVATION;
    } else {
        return QOR_DS_BAD_REQUEST;
    }
    // Example: with 3 observations, a sequential read after the third has k = 4 and returns
    // QOR_DS_END_OF_DATA without changing the current observation.
    if (k > ds->layout.observations) return QOR_DS_END_OF_DATA;
    return ds_make_current(ds, k);
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)

int xopnt(qor_obs_request* request, int operation) try {
    if (request == nullptr || request->dataset == nullptr) return QOR_DS_NULL_ARGUMENT;
    qor_dataset* ds = request->dataset;
    switch (operation) {
    // Rewinding also clears the current observation, so xonote, xyvget and xvget1c/xvget1f report
    // none until the next read.
    case QOR_POINT_FIRST:
        ds->current = 0;
        ds->current_bytes = nullptr;
        ds->next = 1;
        return 0;
    case QOR_POINT_RECORD: {
        const qor_record_id* id = request->point_to;
        if (id == nullptr) return QOR_DS_NULL_ARGUMENT;
        // A record id only points into the data set it was noted on, with a matching serial, and
        // must still name an existing observation.
        if (id->data_set_serial != ds->serial || id->observation < 1 ||
            id->observation > ds->layout.observations)
            return QOR_DS_NO_OBSERVATION;
        // Current is left as it is. The noted observation becomes the one the next sequential read
        // delivers.
        ds->next = id->observation;
        return 0;
    }
    case QOR_POINT_BACK:
        if (ds->current < 1) return QOR_DS_NO_CURRENT;
        // The next sequential read delivers the current observation again.
        ds->next = ds->current;
        return 0;
    default:
        return QOR_DS_BAD_REQUEST;
    }
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)

int xonote(qor_obs_request* request) try {
    if (request == nullptr || request->dataset == nullptr || request->note == nullptr)
        return QOR_DS_NULL_ARGUMENT;
    // The note holds the current observation number and the serial, the pair that QOR_POINT_RECORD
    // checks. Its third field is set to zero.
    if (request->dataset->current < 1) return QOR_DS_NO_CURRENT;
    *request->note = qor_record_id{request->dataset->current, request->dataset->serial, 0};
    return 0;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)

int xofprc(const qor_obs_request* request, int result) {
    // The result is passed through unchanged, so any call can be wrapped. Negative results are
    // logged with the data set's name, or "(none)" when there is no data set.
    if (result < 0) {
        xprrlog(0, result);
        const char* name = request != nullptr && request->dataset != nullptr
                               ? request->dataset->name.c_str() : "(none)";
        xpslog("%1zAn observation of the data set %s could not be processed.", name);
    }
    return result;
}

int xvgeti(qor_dataset* dataset, int count, qor_getlist** out) try {
    // *out is cleared first, so it is null on every failure. A count of 0 makes a list that
    // refuses every xvgetd.
    if (out != nullptr) *out = nullptr;
    if (dataset == nullptr || out == nullptr) return QOR_DS_NULL_ARGUMENT;
    if (count < 0) return QOR_DS_BAD_REQUEST;
    if (!readable(dataset)) return QOR_DS_WRONG_MODE;
    auto* list = new (std::nothrow) qor_getlist{dataset, count, false, {}, {}};
    if (list == nullptr) return QOR_DS_NO_STORAGE;
    list->bindings.reserve(static_cast<size_t>(count));
    *out = list;
    return 0;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)

int xvgetd(qor_getlist* list, int number, void* destination, int width) try {
    if (list == nullptr || destination == nullptr) return QOR_DS_NULL_ARGUMENT;
    // Bindings are refused after xvgete, or once count bindings exist.
    if (list->ended || static_cast<int>(list->bindings.size()) >= list->capacity)
        return QOR_DS_BAD_REQUEST;
    const ds_variable* v = variable_of(list->dataset, number);
    if (v == nullptr) return QOR_DS_NOT_FOUND;
    // A numeric destination must be exactly 8 bytes, one double. A character destination may have
    // any positive width.
    if (v->type == QOR_VAR_NUMERIC ? width != 8 : width < 1) return QOR_DS_BAD_VARIABLE;
    list->bindings.push_back(get_binding{v->offset, v->length, v->type, destination, width});
    bool plain_number = v->type == QOR_VAR_NUMERIC && v->length == 8;
    // The plain byte count lets a step copy raw bytes without deliver: 8 for an 8-byte numeric, or
    // the width when the buffer is no wider than the value. A 0 sends the binding through deliver.
    // Example: width 6 for a 10-byte variable gives 6, and width 15 gives 0.
    int plain = plain_number ? 8 : v->type == QOR_VAR_NUMERIC ? 0 : width <= v->length ? width : 0;
    // The binding's index goes into the plan, so that a step with no byte count can find its
    // binding in xyvget.
    ds_plan_copy(&list->plan, static_cast<int>(list->bindings.size()) - 1, v->offset, plain,
                 static_cast<char*>(destination));
    return 0;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)

int xvgete(qor_getlist* list) try {
    if (list == nullptr) return QOR_DS_NULL_ARGUMENT;
    list->ended = true;
    return 0;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)

int xyvget(qor_getlist* list, int) try {
    if (list == nullptr) return QOR_DS_NULL_ARGUMENT;
    const unsigned char* record = list->dataset->current_bytes;
    // This needs an observation made current by xoget. Before any read, or after QOR_POINT_FIRST,
    // there is none.
    if (list->dataset->current < 1 || record == nullptr) return QOR_DS_NO_CURRENT;
    for (const ds_copy_step& step : list->plan) {
        // Steps with a byte count are raw copies. The rest go through deliver for conversion or
        // blank-padding.
        if (step.bytes > 0) std::memcpy(step.values, record + step.offset, static_cast<size_t>(step.bytes));
        else deliver(record, list->bindings[static_cast<size_t>(step.binding)]);
    }
    return 0;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)

int xvgett(qor_getlist* list) {
    // Only the list is freed; its data set stays open.
    delete list;
    return 0;
}

// Reads one character variable of the current observation without a get list. *length gets the
// copied value's length without its trailing blanks.
int xvget1c(qor_dataset* dataset, int number, char* destination, int width, int* length) try {
    if (dataset == nullptr || destination == nullptr) return QOR_DS_NULL_ARGUMENT;
    const ds_variable* v = variable_of(dataset, number);
    if (v == nullptr) return QOR_DS_NOT_FOUND;
    if (v->type != QOR_VAR_CHARACTER || width < 1) return QOR_DS_BAD_VARIABLE;
    if (dataset->current < 1 || dataset->current_bytes == nullptr) return QOR_DS_NO_CURRENT;
    deliver(dataset->current_bytes, get_binding{v->offset, v->length, v->type, destination, width});
    if (length != nullptr) {
        // Only the copied part is measured. Example: "AB" stored in a 5-byte variable, read into a
        // 4-byte buffer, gives n = 4, and "AB  " trims to 2.
        int n = width < v->length ? width : v->length;
        while (n > 0 && destination[n - 1] == ' ') --n;
        *length = n;
    }
    return 0;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)

int xvget1f(qor_dataset* dataset, int number, double* destination) try {
    if (dataset == nullptr || destination == nullptr) return QOR_DS_NULL_ARGUMENT;
    const ds_variable* v = variable_of(dataset, number);
    if (v == nullptr) return QOR_DS_NOT_FOUND;
    if (v->type != QOR_VAR_NUMERIC) return QOR_DS_BAD_VARIABLE;
    if (dataset->current < 1 || dataset->current_bytes == nullptr) return QOR_DS_NO_CURRENT;
    *destination = ds_load_number(dataset->current_bytes + v->offset, v->length);
    return 0;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)
