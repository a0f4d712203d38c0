// A record.
#pragma once
struct RECORD { int n; };
