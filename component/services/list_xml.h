// The list XML document: requests and replies of the services as text. A list element `L` holds
// numbers `N`, strings `S` and nested lists; the reply is a fixed header (status and message),
// the result list, and the closing "</L>". Writing goes straight into the reply buffer; reading
// goes through the host's XML reader. docs/component-services.md describes the forms.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "component/services/service_context.h"

// Appends text to a reply buffer, growing it to capacity + 2n when n bytes do not fit. false
// when it cannot grow (or would reach 2 GiB, beyond what a reply length holds): the buffer is
// then freed, capacity 0, and "%1zMemory error." is logged.
bool svc_reply_append(svc_reply_buffer& reply, std::string_view text);

// Writes a whole reply (header with status and message, the list when not null, footer) into
// the buffer, which is emptied first. false when the buffer cannot grow or the list is nested
// deeper than the list depth limit.
bool svc_write_document(svc_reply_buffer& reply, int status, std::string_view message, const qor_list* list);

// Reads a document into `into`, which is emptied first. The root element (the one with the
// attribute xmlns:xsi) gives its items to `into`; any other root becomes one sublist. false, with
// `into` emptied again, when the text is not a well-formed document, a number does not read, or
// lists are nested beyond the list depth limit; `why` (may be null) then says what failed.
bool svc_read_document(qor_list* into, std::string_view text, std::string* why);

// The number form of a reply: the fixed form with thirty decimals when it reads back to the same
// double, the shortest exponent form that does otherwise.
std::string svc_number_text(double value);
