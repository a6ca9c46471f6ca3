// The records that cross the boundary between the host and the module: the
// interface every part of the module, the stand-in host and the tool speak.
//
// Everything here is a plain C record or a function-pointer type: this is the
// only vocabulary the host and the module share, and it includes nothing of
// the project's own, so every folder may include it. The host's layout is one of
// 32-bit words; in a 32-bit build (i386 Linux, 32-bit Windows) every field sits
// at exactly the byte offset the host uses, which the static_asserts at the end
// of this file check. The 64-bit build keeps the same field order with
// pointer-sized words, so one definition serves every build.
//
// Words the module never reads are kept as `reserved` fields so the named
// fields land where the host puts them. Nothing here allocates or owns memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor {

extern "C" {

// ---------------------------------------------------------------- services

// Asks the host for a named global service; the second argument is always 0.
// Returns the service record, or null when the host has no such service.
typedef void* (*GlobalLookup)(const char* serviceName, int32_t useMode);

// The "Info Messages" service.
struct MessageService {
    void* reserved0;                                        // byte 0: not read
    void (*showError)(const char* line1, const char* line2);  // byte 4
};

// ---------------------------------------------------------------- frames

// The channel types that fetchLine takes.
enum : int32_t { kRedChannel = 32, kGreenChannel = 33, kBlueChannel = 34 };

struct ProgressMonitor {
    void* context;                                   // byte 0: handed back unchanged
    void (*begin)(void* context, int32_t total);     // byte 4
    void (*advance)(void* context, int32_t amount);  // byte 8
    void (*finish)(void* context);                   // byte 12
};

// One rendered frame as the host hands it to `process`.
struct FrameAccess {
    int32_t width;      // byte 0: pixels per line
    int32_t height;     // byte 4: lines
    void* reserved[6];  // bytes 8..31: the host's own
    // byte 32: one channel of one line, one byte per pixel, indexed by column,
    // holding the values before filtering. Never null for a line in 0..height-1.
    const uint8_t* (*fetchLine)(int32_t channelType, int32_t line);
    void* reserved36;  // byte 36
    // byte 40: stores rgb[0..2] as the red, green and blue of one pixel;
    // rgb is read during the call only.
    void (*putPixel)(int32_t column, int32_t line, const uint8_t* rgb);
    void* reserved44;           // byte 44
    ProgressMonitor* progress;  // byte 48: null when the host shows no progress
};

// ---------------------------------------------------------------- scene state

struct HostLoadState {
    void* reserved0;                                               // byte 0: not read
    void* context;                                                 // byte 4
    void (*readBytes)(void* context, void* buffer, int32_t length);  // byte 8
};

struct HostSaveState {
    void* reserved0;                                                      // byte 0: not read
    void* context;                                                        // byte 4
    void (*writeBytes)(void* context, const void* buffer, int32_t length);  // byte 8
};

// ---------------------------------------------------------------- registration

// The eight per-instance operations, filled in by the filter activation.
// An instance is opaque to the host: it only hands it back.
struct HandlerTable {
    void* (*create)();                                      // byte 0
    void (*destroy)(void* instance);                        // byte 4
    int32_t (*copy)(const void* from, void* to);            // byte 8
    int32_t (*load)(void* instance, const HostLoadState* state);   // byte 12
    int32_t (*save)(const void* instance, const HostSaveState* state);  // byte 16
    void (*process)(const void* instance, const FrameAccess* frame);  // byte 20
    int32_t (*flags)();                                     // byte 24
    const char* (*description)();                           // byte 28
};

// The entry function of a server: interface version, the host's lookup, and
// the server's local record (a HandlerTable to fill, or an instance to edit).
// Returns 0 on success, 1 for an unsupported version, 2 for a missing service.
typedef int32_t (*ActivateFunction)(int32_t version, GlobalLookup lookup, void* local);

enum : int32_t {
    kActivateOk = 0,
    kActivateBadVersion = 1,
    kActivateNoService = 2,
};

struct ServerEntry {
    const char* className;
    const char* serverName;
    ActivateFunction activate;
};

constexpr uint32_t kModuleMagic = 0x04121994u;

// The value a module's startup returns to the host; the startup sets nothing up.
constexpr int32_t kModuleStartupResult = 4;

// The one record the host reads from the library: `_mod_descrip`.
struct ModuleHeader {
    uint32_t magic;                // byte 0: kModuleMagic
    uint32_t version;              // byte 4: 2
    uint32_t hostInterface;        // byte 8: 0x300
    int32_t (*startup)();          // byte 12
    void (*shutdown)();            // byte 16
    const ServerEntry* servers;    // byte 20: ended by an entry of three nulls
};

// ---------------------------------------------------------------- panels

typedef void* PanelHandle;

// What a control is described by when it is added to a panel.
struct ControlDescription {
    int32_t kind;              // byte 0: 9 popup, 6 float vector, 3 float
    const char* const* items;  // byte 4: a popup's item list, null-terminated
    int32_t option;            // byte 8: read by the panel services as they choose; the module hands 2
};

// The value exchanged with a control; 40 bytes.
struct ControlValue {
    int32_t kind;          // byte 0: kControlInteger, kControlFloat or kControlVector
    int32_t integer;       // byte 4: value of an integer record
    double number[3];      // bytes 8, 16, 24: a float record uses number[0]
    uint8_t reserved[8];   // bytes 32..39
};

enum : int32_t {
    kControlInteger = 2,
    kControlFloat = 3,
    kControlVector = 6,
    kControlKindPopup = 9,
    kControlValueSelector = 4,
};

struct PanelControl {
    void* reserved0;  // byte 0: not used by the module
    void (*getControlValue)(PanelControl* self, int32_t selector, ControlValue* value);  // byte 4
    void (*setControlValue)(PanelControl* self, int32_t selector, ControlValue* value);  // byte 8
};

// "LWPanelServices".
struct PanelService {
    PanelHandle (*createPanel)(const char* title, void* reserved);  // byte 0
    void (*destroyPanel)(PanelHandle panel);                         // byte 4
    int32_t (*openPanel)(PanelHandle panel, int32_t flags);          // byte 8
    void* reserved12[5];                                             // bytes 12..31
    PanelControl* (*addPanelControl)(PanelHandle panel, const char* className,
                                     ControlDescription* description, const char* label);  // byte 32
    PanelControl* (*nextPanelControl)(PanelHandle panel, PanelControl* after);  // byte 36
};

}  // extern "C"

// In a 32-bit build every named field must sit where the host puts it.
#define QOR_CHECK_OFFSET(Record, field, offset) \
    static_assert(offsetof(Record, field) == (offset), #Record "." #field " is misplaced")

#if UINTPTR_MAX == 0xFFFFFFFFu
QOR_CHECK_OFFSET(MessageService, showError, 4);
QOR_CHECK_OFFSET(ProgressMonitor, context, 0);
QOR_CHECK_OFFSET(ProgressMonitor, begin, 4);
QOR_CHECK_OFFSET(ProgressMonitor, advance, 8);
QOR_CHECK_OFFSET(ProgressMonitor, finish, 12);
QOR_CHECK_OFFSET(FrameAccess, width, 0);
QOR_CHECK_OFFSET(FrameAccess, height, 4);
QOR_CHECK_OFFSET(FrameAccess, fetchLine, 32);
QOR_CHECK_OFFSET(FrameAccess, putPixel, 40);
QOR_CHECK_OFFSET(FrameAccess, progress, 48);
QOR_CHECK_OFFSET(HostLoadState, context, 4);
QOR_CHECK_OFFSET(HostLoadState, readBytes, 8);
QOR_CHECK_OFFSET(HostSaveState, context, 4);
QOR_CHECK_OFFSET(HostSaveState, writeBytes, 8);
QOR_CHECK_OFFSET(HandlerTable, create, 0);
QOR_CHECK_OFFSET(HandlerTable, destroy, 4);
QOR_CHECK_OFFSET(HandlerTable, copy, 8);
QOR_CHECK_OFFSET(HandlerTable, load, 12);
QOR_CHECK_OFFSET(HandlerTable, save, 16);
QOR_CHECK_OFFSET(HandlerTable, process, 20);
QOR_CHECK_OFFSET(HandlerTable, flags, 24);
QOR_CHECK_OFFSET(HandlerTable, description, 28);
static_assert(sizeof(HandlerTable) == 32, "HandlerTable has eight slots");
QOR_CHECK_OFFSET(ServerEntry, className, 0);
QOR_CHECK_OFFSET(ServerEntry, serverName, 4);
QOR_CHECK_OFFSET(ServerEntry, activate, 8);
static_assert(sizeof(ServerEntry) == 12, "ServerEntry is three words");
QOR_CHECK_OFFSET(ModuleHeader, magic, 0);
QOR_CHECK_OFFSET(ModuleHeader, version, 4);
QOR_CHECK_OFFSET(ModuleHeader, hostInterface, 8);
QOR_CHECK_OFFSET(ModuleHeader, startup, 12);
QOR_CHECK_OFFSET(ModuleHeader, shutdown, 16);
QOR_CHECK_OFFSET(ModuleHeader, servers, 20);
static_assert(sizeof(ModuleHeader) == 24, "ModuleHeader is six words");
QOR_CHECK_OFFSET(ControlDescription, kind, 0);
QOR_CHECK_OFFSET(ControlDescription, items, 4);
QOR_CHECK_OFFSET(ControlDescription, option, 8);
static_assert(sizeof(ControlDescription) == 12, "ControlDescription is three words");
QOR_CHECK_OFFSET(ControlValue, kind, 0);
QOR_CHECK_OFFSET(ControlValue, integer, 4);
QOR_CHECK_OFFSET(ControlValue, number, 8);
QOR_CHECK_OFFSET(ControlValue, reserved, 32);
static_assert(sizeof(ControlValue) == 40, "ControlValue is 40 bytes");
QOR_CHECK_OFFSET(PanelControl, getControlValue, 4);
QOR_CHECK_OFFSET(PanelControl, setControlValue, 8);
QOR_CHECK_OFFSET(PanelService, createPanel, 0);
QOR_CHECK_OFFSET(PanelService, destroyPanel, 4);
QOR_CHECK_OFFSET(PanelService, openPanel, 8);
QOR_CHECK_OFFSET(PanelService, addPanelControl, 32);
QOR_CHECK_OFFSET(PanelService, nextPanelControl, 36);
#endif

// Both layouts: the value record is exchanged whole, so its size never varies.
static_assert(offsetof(ControlValue, number) == 8 && sizeof(ControlValue) == 40,
              "ControlValue layout");

}  // namespace qor
