// A record with one field that is read and never written, and one that is both.
#pragma once
struct PLANTED {
    int written;
    int never_written;
};
