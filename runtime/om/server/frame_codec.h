// The wire form of a Risk call between a client and `qor --serve`, little-endian and free of
// pointers, and its check against the method table before anything is built from it.
//
// Request: u32 body length (1 .. the server's limit), then the body: u8 version (1), i16
// interface index (0), i16 method number (0 AddRef, 1 Release, s + 2 for slot s), i16 expected
// kind (read for slot 1 only), u16 value count, then the values (tag 1 string: u32 length and
// the bytes without NUL; tag 2 int32) and nothing after them.
// Reply: u32 body length, then i32 code, u8 tag (0 nothing, 1 bytes: u32 length and the bytes,
// 3 count: i32).
// Hello: the first frame of every connection, a request of method number -2 with one string,
// the server's token. Answered 0 with nothing, or "not authenticated" and the connection closed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qor::om::wire {

enum : int32_t {
    // A well-framed request that the method table refuses; the reason follows as bytes and the
    // connection stays.
    BAD_REQUEST = static_cast<int32_t>(0x8003c850u),
    // A frame that cannot be read (length out of bounds, truncated, a bad tag); the reason follows
    // as bytes and the connection is closed.
    BAD_FRAME = static_cast<int32_t>(0x8003c851u),
    // The server serves as many clients as it may; the connection is closed.
    SERVER_BUSY = static_cast<int32_t>(0x8003c852u),
    // The first frame is not a hello with the server's token, or the peer is another user; the
    // reason follows as bytes and the connection is closed.
    NOT_AUTHENTICATED = static_cast<int32_t>(0x8003c853u),
};

enum : int16_t { HELLO_METHOD = -2 };
// The longest hello body: a longer first frame is refused at its length word.
constexpr uint32_t HELLO_LIMIT = 256;

enum : uint8_t { TAG_STRING = 1, TAG_INT32 = 2 };
enum : uint8_t { REPLY_NONE = 0, REPLY_BYTES = 1, REPLY_COUNT = 3 };

struct Value {
    uint8_t tag = 0;
    int32_t number = 0;
    std::string text;
};

struct Request {
    uint8_t version = 0;
    int16_t interface_index = 0;
    int16_t method_number = 0;
    int16_t expected_kind = 0;
    std::vector<Value> values;
};

// Reads a body (without its length word). Empty when it is well framed; else why not, and the
// connection should be closed.
std::string decode_request(const uint8_t* body, size_t length, Request& request);
// Checks a decoded request against the method table: version, interface, method number, the
// number and kinds of values, no NUL inside a string. Empty when the call may be made; else the
// reason for "bad request".
std::string validate_request(const Request& request);
// Reads a hello body: empty with the token it carries, else why it is not a hello.
std::string read_hello(const uint8_t* body, size_t length, std::string& token);
// The slot a valid request calls (method number - 2); -1 for AddRef and Release.
inline int slot_of(const Request& request) { return request.method_number - 2; }

// A whole request frame (length word and body).
std::vector<uint8_t> encode_request(const Request& request);
// A whole reply frame.
std::vector<uint8_t> encode_reply(int32_t code, uint8_t tag, const char* bytes, uint32_t length, int32_t count = 0);

}  // namespace qor::om::wire
