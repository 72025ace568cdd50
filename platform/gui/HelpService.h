#pragma once
// Help requests by context number. The help file itself is not part of this
// system, so a request names the file and topic and says it is not installed.

#include <string>

class HelpService {
public:
    static void SetHelpFile(const std::string& file);
    static const std::string& HelpFile();
    static void ShowContext(int context);
};
