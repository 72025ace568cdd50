#pragma once
// The names of the mail components' event codes, so that a transcript says
// "info gmiConnected 127.0.0.1" where the component reported code 0.

#include "transport/GetMail.h"
#include "transport/SendMailCodes.h"

#include <string>

std::string EventName(GetMailInfo code);
std::string EventName(GetMailError code);
std::string EventName(SendMailInfo code);
std::string EventName(SendMailError code);
