// The four trace texts of every slot (32-bit characters, as the call trace writes them) and the
// performance-monitor names, generated from the Risk method table.
#pragma once
#include "host/risk_interface.h"

struct RiskTraceTexts {
    const char32_t* call;      // with the component reference, then the in-parameters
    const char32_t* early;     // a call refused before the implementation ran
    const char32_t* success;
    const char32_t* failure;   // with the code, the component reference and the message text
};
extern const RiskTraceTexts rsk_trace_texts[RISK_METHOD_COUNT];
// "Risk::" and the method name, in slot order.
extern const char* const rsk_monitor_names[RISK_METHOD_COUNT];
