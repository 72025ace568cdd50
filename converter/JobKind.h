#pragma once
// The utility's four jobs.

enum class JobKind {
    RepairIndex,     // rebuild a client mailbox from its message file
    ConvertEudora,   // an Eudora ".mbx" file
    ConvertNetscape, // a Netscape folder file (no extension)
    ConvertPegasus,  // a Pegasus Mail ".pmm" folder
};
