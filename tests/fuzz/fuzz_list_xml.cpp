// Fuzz target: the input is read as a list XML request; when it reads, the list is written as a
// reply and that reply read again must give the same list, byte for byte in its stored form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "component/services/list_xml.h"
#include "host/lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qor_list* request = nullptr;
    if (slnewl(&request, nullptr, 84) == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (svc_read_document(request, text, nullptr)) {
        svc_reply_buffer reply;
        if (!svc_write_document(reply, 0, "", request)) std::abort();
        qor_list* back = nullptr;
        slnewl(&back, nullptr, 84);
        std::string why;
        if (!svc_read_document(back, std::string_view(reply.data, reply.used), &why)) std::abort();
        // The reply holds status, message and the request as one unnamed list (none when empty).
        qor_list* items = nullptr;
        if (slcnt(request) != 0 && (slcnt(back) != 3 || slitml(back, 3, &items) != 0)) std::abort();
        std::string stored_request, stored_back;
        qor_list_encode(request, &stored_request);
        if (items) qor_list_encode(items, &stored_back);
        if (slcnt(request) != 0 && stored_request != stored_back) std::abort();
        sldel(back, 1);
        std::free(reply.data);
    }
    sldel(request, 1);
    return 0;
}
