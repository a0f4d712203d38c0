// A service set that answers every call with a document naming the method and echoing its
// arguments, chosen with QOR_COMPONENT_ECHO_SERVICES=1: it lets the interface layer, the server
// and the clients be checked end to end, byte for byte, without an environment.
#pragma once
#include "component/interface/risk_services.h"

const RiskServices* rsk_echo_services();
