// The vocabulary shared by the archive engine, its formats and its owner:
// the root object that event senders derive from, the option sets (one byte,
// bit n for the n-th option), the kinds of archive, the kind of operation an
// event is about, and the event types. Events are std::function slots; an empty slot is skipped, so
// the answer that the raising operation preset stands.
#pragma once

#include "archive/Errors.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

class TAbArchiveItem;

// Common root of the objects passed as an event's Sender.
class TObject {
public:
    virtual ~TObject() = default;
};

using TAbStoreOptions = uint8_t;
inline constexpr TAbStoreOptions soStripDrive = 1 << 0;
inline constexpr TAbStoreOptions soStripPath = 1 << 1;
inline constexpr TAbStoreOptions soRemoveDots = 1 << 2;
inline constexpr TAbStoreOptions soRecurse = 1 << 3;
inline constexpr TAbStoreOptions soFreshen = 1 << 4;
inline constexpr TAbStoreOptions soReplace = 1 << 5;
// Beyond the component's own options, off unless asked for: keep the host's
// Unix mode and exact modification time (zip), and store an entry for every
// folder a recursive add searches (named "DIR/"), so empty folders survive.
inline constexpr TAbStoreOptions soHostDetails = 1 << 6;
inline constexpr TAbStoreOptions soFolderEntries = 1 << 7;

using TAbExtractOptions = uint8_t;
inline constexpr TAbExtractOptions eoCreateDirs = 1 << 0;
inline constexpr TAbExtractOptions eoRestorePath = 1 << 1;
// Off unless asked for: give extracted files the permission bits and exact
// modification time an item carries (zip).
inline constexpr TAbExtractOptions eoRestoreHostDetails = 1 << 2;

// The operation an event or a log entry is about.
enum TAbProcessType : uint8_t {
    prAdd = 0,
    prDelete = 1,
    prExtract = 2,
    prFreshen = 3,
    prMove = 4,
    prReplace = 5,
    prUnhandled = 6,
};

// The kinds of archive the kit tells apart.
enum TAbArchiveType : uint8_t {
    akUnknown = 0,
    akZip = 1,
    akSpannedZip = 2,
    akSelfExtractingZip = 3,
    akTar = 4,
    akGzip = 5,
    akGzippedTar = 6,
    akCabinet = 7,
};

// Archive status: invalid until constructed, busy between Lock and Unlock.
enum TAbArchiveStatus : uint8_t {
    asInvalid = 0,
    asIdle = 1,
    asBusy = 2,
};

using TAbArchiveEvent = std::function<void(TObject* Sender)>;
using TAbArchiveConfirmEvent = std::function<void(TObject* Sender, bool& Confirm)>;
using TAbArchiveProgressEvent = std::function<void(TObject* Sender, uint8_t Progress, bool& Abort)>;
using TAbArchiveItemProgressEvent =
    std::function<void(TObject* Sender, TAbArchiveItem* Item, uint8_t Progress, bool& Abort)>;
using TAbArchiveItemConfirmEvent =
    std::function<void(TObject* Sender, TAbArchiveItem* Item, TAbProcessType ProcessType, bool& Confirm)>;
// Failure is the exception that ended the item's processing (for a failure
// found without one, an engine exception made to match its class and code).
using TAbArchiveItemFailureEvent =
    std::function<void(TObject* Sender, TAbArchiveItem* Item, TAbProcessType ProcessType,
                       TAbErrorClass ErrorClass, int32_t ErrorCode, std::exception_ptr Failure)>;
using TAbConfirmOverwriteEvent = std::function<void(std::string& Name, bool& Confirm)>;
using TAbRequestImageEvent =
    std::function<void(TObject* Sender, int32_t ImageNumber, std::string& ImageName, bool& Abort)>;
// A progress report without a sender: coders' and streams' progress steps.
using TAbProgressEvent = std::function<void(uint8_t Progress, bool& Abort)>;
