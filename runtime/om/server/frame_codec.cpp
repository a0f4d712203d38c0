// Reading and writing the frames of a Risk call (frame_codec.h), and checking a request against
// the method table before a parameter block is built from it.
#include "runtime/om/server/frame_codec.h"

#include <cstring>
#include <type_traits>

#include "host/risk_interface.h"

namespace qor::om::wire {

namespace {

// A reader over a body that never reads past its end.
struct Reader {
    // at points at the next unread byte and left counts what remains after it; take and the string
    // branch of decode_request always advance both together.
    const uint8_t* at;
    size_t left;

    // Copies n bytes only when all of them remain; on a short body it returns false and leaves at
    // and left untouched.
    bool take(void* into, size_t n) {
        if (n > left) return false;
        std::memcpy(into, at, n);
        at += n;
        left -= n;
        return true;
    }
    template <typename T>
    bool read(T& value) {
        uint8_t bytes[sizeof(T)];
        if (!take(bytes, sizeof bytes)) return false;
        using U = std::make_unsigned_t<T>;
        U v = 0;
        // Assembles the value least significant byte first through the unsigned type so the shifts
        // are well defined; the bytes FE FF read as int16_t give 0xFFFE, cast back to -2, the
        // hello method.
        for (size_t i = 0; i < sizeof(T); ++i) v = static_cast<U>(v | (static_cast<U>(bytes[i]) << (8 * i)));
        value = static_cast<T>(v);
        return true;
    }
};

// Mirrors Reader::read: writes the value least significant byte first, so -2 as int16_t goes out
// as FE FF.
template <typename T>
void put(std::vector<uint8_t>& out, T value) {
    using U = std::make_unsigned_t<T>;
    U v = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::string decode_request(const uint8_t* body, size_t length, Request& request) {
    Reader r{body, length};
    uint16_t count = 0;
    // The head is read in wire order; any field cut short refuses the whole frame, and request may
    // be left partly filled.
    if (!r.read(request.version) || !r.read(request.interface_index) || !r.read(request.method_number) ||
        !r.read(request.expected_kind) || !r.read(count))
        return "the request's head is cut short";
    // Clears values from an earlier decode so a reused Request holds only this frame's.
    request.values.clear();
    for (uint16_t i = 0; i < count; ++i) {
        Value v;
        if (!r.read(v.tag)) return "value " + std::to_string(i + 1) + " is cut short";
        if (v.tag == TAG_STRING) {
            uint32_t n = 0;
            // The string length is checked against what remains before the bytes are copied, so a
            // length word larger than the body ends the decode instead of reading past it.
            if (!r.read(n) || n > r.left) return "value " + std::to_string(i + 1) + " is cut short";
            v.text.assign(reinterpret_cast<const char*>(r.at), n);
            r.at += n;
            r.left -= n;
        } else if (v.tag == TAG_INT32) {
            if (!r.read(v.number)) return "value " + std::to_string(i + 1) + " is cut short";
        } else {
            return "value " + std::to_string(i + 1) + " has the unknown tag " + std::to_string(v.tag);
        }
        request.values.push_back(std::move(v));
    }
    // Bytes left after the last value make the frame bad even though every value read.
    if (r.left != 0) return std::to_string(r.left) + " bytes follow the last value";
    return "";
}

std::string validate_request(const Request& request) {
    if (request.version != 1) return "version " + std::to_string(request.version) + " is not served";
    if (request.interface_index != 0) return "interface " + std::to_string(request.interface_index) + " is not offered";
    int method = request.method_number;
    // A hello is only read as a connection's first frame, by read_hello; on a later frame it is
    // refused.
    if (method == HELLO_METHOD) return "the connection has said its hello already";
    if (method == 0 || method == 1) {
        if (!request.values.empty()) return "AddRef and Release take no values";
        return "";
    }
    if (method == 2) return "SetParent is not on the interface";
    // Other negative numbers and numbers past the table are refused here; method 5, for example,
    // is checked against row 3.
    if (method < 0 || method >= RISK_METHOD_COUNT + 2) return "there is no method " + std::to_string(method);
    const risk_method& row = risk_methods[method - 2];
    if (static_cast<int>(request.values.size()) != row.arity) {
        return std::string(row.name) + " takes " + std::to_string(row.arity) + " values, not " +
               std::to_string(request.values.size());
    }
    for (int p = 0; p < row.arity; ++p) {
        const Value& v = request.values[static_cast<size_t>(p)];
        bool wants_int = row.params[p].kind == risk_param_kind::int32;
        if (wants_int && v.tag != TAG_INT32) return std::string(row.params[p].name) + " is an integer";
        if (!wants_int && v.tag != TAG_STRING) return std::string(row.params[p].name) + " is a string";
        // The header's wire form carries strings without NUL, so one inside a string is refused.
        if (!wants_int && v.text.find('\0') != std::string::npos)
            return std::string(row.params[p].name) + " holds a NUL byte";
    }
    return "";
}

// Decodes the hello as an ordinary request but checks it here, since validate_request refuses the
// hello method: version 1, interface 0 and exactly one string value.
std::string read_hello(const uint8_t* body, size_t length, std::string& token) {
    Request hello;
    std::string why = decode_request(body, length, hello);
    if (!why.empty()) return "the hello does not read: " + why;
    if (hello.version != 1 || hello.interface_index != 0 || hello.method_number != HELLO_METHOD)
        return "the first frame is not a hello";
    if (hello.values.size() != 1 || hello.values[0].tag != TAG_STRING) return "a hello carries one string, the token";
    token = std::move(hello.values[0].text);
    return "";
}

std::vector<uint8_t> encode_request(const Request& request) {
    // The frame's length word leads; it is filled in once the body behind it is written.
    std::vector<uint8_t> frame(4, 0);
    put(frame, request.version);
    put(frame, request.interface_index);
    put(frame, request.method_number);
    put(frame, request.expected_kind);
    put(frame, static_cast<uint16_t>(request.values.size()));
    for (const Value& v : request.values) {
        put(frame, v.tag);
        if (v.tag == TAG_STRING) {
            put(frame, static_cast<uint32_t>(v.text.size()));
            for (char c : v.text) frame.push_back(static_cast<uint8_t>(c));
        } else {
            put(frame, v.number);
        }
    }
    // The body length leaves out the four length bytes; a request with no values has a 9-byte body
    // (1 + 2 + 2 + 2 + 2), a 13-byte frame.
    const auto body = static_cast<uint32_t>(frame.size() - 4);
    for (size_t i = 0; i < 4; ++i) frame[i] = static_cast<uint8_t>(body >> (8 * i));
    return frame;
}

std::vector<uint8_t> encode_reply(int32_t code, uint8_t tag, const char* bytes, uint32_t length, int32_t count) {
    std::vector<uint8_t> frame;
    // Code and tag take 5 bytes, then the payload: REPLY_BYTES with length 5 gives 5 + 4 + 5 = 14,
    // REPLY_COUNT adds 4, and any other tag adds nothing.
    uint32_t body = 4 + 1 + (tag == REPLY_BYTES ? 4 + length : tag == REPLY_COUNT ? 4 : 0);
    frame.reserve(4 + body);
    put(frame, body);
    put(frame, code);
    put(frame, tag);
    if (tag == REPLY_BYTES) {
        put(frame, length);
        // bytes must hold length bytes; with length 0 nothing is inserted.
        frame.insert(frame.end(), bytes, bytes + length);
    } else if (tag == REPLY_COUNT) {
        put(frame, count);
    }
    return frame;
}

}  // namespace qor::om::wire
