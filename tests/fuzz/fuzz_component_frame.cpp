// Fuzzes the component server's reading of a request body and its check against the method
// table: any bytes must be refused with a reason or read into a request that, when the table
// accepts it, has exactly the slot's arity and kinds and encodes back to the same bytes. A body
// reads as a hello exactly when it is a request of the hello's method with one string, and the
// table refuses a hello after the first frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/risk_interface.h"
#include "runtime/om/server/frame_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace wire = qor::om::wire;
    wire::Request request;
    std::string token;
    bool hello = wire::read_hello(data, size, token).empty();
    if (!wire::decode_request(data, size, request).empty()) {
        if (hello) std::abort();
        return 0;
    }
    bool hello_form = request.version == 1 && request.interface_index == 0 &&
                      request.method_number == wire::HELLO_METHOD && request.values.size() == 1 &&
                      request.values[0].tag == wire::TAG_STRING;
    if (hello != hello_form || (hello && token != request.values[0].text)) std::abort();
    std::vector<uint8_t> again = wire::encode_request(request);
    if (again.size() != size + 4 || std::memcmp(again.data() + 4, data, size) != 0) std::abort();
    if (!wire::validate_request(request).empty()) return 0;
    int method = request.method_number;
    if (method == 0 || method == 1) {
        if (!request.values.empty()) std::abort();
        return 0;
    }
    if (method < 3 || method >= RISK_METHOD_COUNT + 2) std::abort();
    const risk_method& row = risk_methods[method - 2];
    if (static_cast<int>(request.values.size()) != row.arity) std::abort();
    for (int p = 0; p < row.arity; ++p) {
        const wire::Value& v = request.values[static_cast<size_t>(p)];
        bool integer = row.params[p].kind == risk_param_kind::int32;
        if (integer != (v.tag == wire::TAG_INT32)) std::abort();
        if (!integer && std::memchr(v.text.data(), 0, v.text.size())) std::abort();
    }
    return 0;
}
