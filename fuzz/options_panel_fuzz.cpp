// Fuzzes the options panel: the "ImageFilterInterface" activation against
// scripted panel services that the input steers, on an instance the input
// fills.
//
// The host's side comes from the input's tail, read backwards from the last
// byte:
//
//   services  1 byte   bit 0 withdraw "Info Messages", bit 1 withdraw
//                      "LWPanelServices", bit 2 createPanel yields null,
//                      bits 3-7 clear one of the five panel operations
//                      (createPanel, destroyPanel, openPanel,
//                      addPanelControl, nextPanelControl) in the record
//   null      1 byte   the n-th nextPanelControl call yields null (0: none)
//   answer    4 bytes  what openPanel returns: nonzero accepts
//   version   4 bytes  the interface version handed to the activation
//   edits     1 byte   bit i: the user edits control i (0 popup, 1-3 the
//                      kernel rows, 4 the divisor)
//
// The front holds the data: the instance (effect, divisor, nine
// coefficients) and then the values the user types (popup integer, nine row
// elements, divisor), all raw little-endian bits. Bytes cut short read as 0.
//
// Every run must: give 0 exactly when the panel was shown and 2 otherwise;
// show a panel only when both services and every operation are there and the
// panel was fully built; call the services only with handles they gave, and
// destroy every panel it made; leave the instance bit for bit as it was unless
// the user accepted and every control was read back, and then hold exactly
// the values the controls reported (a zero or NaN divisor stored as 1.0); and
// do all of that the same way for any version.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filter/filter_instance.h"
#include "fuzz/fuzz_input.h"
#include "panel/options_panel.h"
#include "standin/global_services.h"
#include "standin/scripted_panel.h"

namespace {

using qor::filter::FilterInstance;
using qor::standin::InterfaceHostOptions;
using qor::standin::PanelCall;
using qor::standin::ScriptedInterfaceHost;

void require(bool ok, const char* what) { qor::fuzz::require(ok, "options_panel_fuzz", what); }

struct Edits {
    uint8_t mask = 0;
    int32_t effect = 0;
    double coefficients[9] = {};
    double divisor = 0;
};

struct Case {
    uint8_t services;
    uint8_t nullControlAtCall;
    int32_t answer;
    int32_t version;
    FilterInstance instance;
    Edits edits;
};

Case decode(const uint8_t* data, size_t size) {
    qor::fuzz::InputReader in(data, size);
    Case c{};
    c.services = in.tailByte();
    c.nullControlAtCall = in.tailByte();
    in.tail(c.answer);
    in.tail(c.version);
    c.edits.mask = in.tailByte();
    in.front(&c.instance.effect, sizeof c.instance.effect);
    in.front(&c.instance.divisor, sizeof c.instance.divisor);
    in.front(c.instance.coefficients, sizeof c.instance.coefficients);
    in.front(&c.edits.effect, sizeof c.edits.effect);
    in.front(c.edits.coefficients, sizeof c.edits.coefficients);
    in.front(&c.edits.divisor, sizeof c.edits.divisor);
    return c;
}

bool sameFields(const FilterInstance& a, const FilterInstance& b) {
    return std::memcmp(a.coefficients, b.coefficients, sizeof a.coefficients) == 0 &&
           std::memcmp(&a.divisor, &b.divisor, sizeof a.divisor) == 0 && a.effect == b.effect;
}

// What an accepted panel must leave: the instance's own values where the user
// typed nothing, the typed ones elsewhere, and no zero or NaN divisor.
FilterInstance acceptedInstance(const Case& c) {
    FilterInstance expected = c.instance;
    const Edits& e = c.edits;
    if (e.mask & 1) expected.effect = e.effect;
    for (int row = 0; row < 3; ++row)
        if (e.mask & (2 << row)) std::memcpy(&expected.coefficients[3 * row], &e.coefficients[3 * row], 3 * sizeof(double));
    if (e.mask & 16) std::memcpy(&expected.divisor, &e.divisor, sizeof(double));
    if (expected.divisor == 0.0 || expected.divisor != expected.divisor) expected.divisor = 1.0;
    return expected;
}

struct Outcome {
    int32_t result;
    FilterInstance instance;
    std::vector<std::string> log;
    std::vector<std::string> lookups;
    size_t messages;
};

Outcome activate(const Case& c, int32_t version) {
    ScriptedInterfaceHost host(InterfaceHostOptions{.offerMessages = !(c.services & 1),
                                                    .offerPanels = !(c.services & 2)});
    host.panels.nullPanel = c.services & 4;
    host.panels.nullControlAtCall = c.nullControlAtCall;
    qor::PanelService* record = host.panels.record();
    if (c.services & 8) record->createPanel = nullptr;
    if (c.services & 16) record->destroyPanel = nullptr;
    if (c.services & 32) record->openPanel = nullptr;
    if (c.services & 64) record->addPanelControl = nullptr;
    if (c.services & 128) record->nextPanelControl = nullptr;
    const bool complete = !(c.services & 0xF8);

    host.user.answer = c.answer;
    const Edits& e = c.edits;
    if (e.mask & 1) host.user.setInteger(0, e.effect);
    for (size_t row = 0; row < 3; ++row)
        if (e.mask & (2 << row))
            host.user.setNumbers(1 + row, std::vector<double>(&e.coefficients[3 * row], &e.coefficients[3 * row + 3]));
    if (e.mask & 16) host.user.setNumbers(4, std::vector<double>(&e.divisor, &e.divisor + 1));

    Outcome out{};
    out.instance = c.instance;
    out.result = qor::panel::activateInterface(version, qor::standin::standinGlobalLookup, out.instance);
    out.log = host.panels.log();
    out.lookups = qor::standin::lookupsMade();
    out.messages = host.messages.errors().size();

    const auto& calls = host.panels.calls();
    require(host.panels.violations().empty(), "a panel call with a handle or record the services never gave");
    require(host.panels.livePanels() == 0, "a panel outlived the activation");
    const auto opens = host.panels.callsOf(PanelCall::kOpen);
    require(opens.size() <= 1, "the panel was opened twice");
    const bool shown = opens.size() == 1;
    require(out.result == (shown ? 0 : 2), "the result is not 0 exactly when the panel was shown");

    if (c.services & 1) {
        require(out.lookups == std::vector<std::string>{"Info Messages"}, "looked further without messages");
        require(calls.empty() && out.messages == 0, "acted without a message service");
    } else if (c.services & 2) {
        require(calls.empty(), "called panel services it was not given");
        require(host.messages.errors().size() == 1 &&
                    host.messages.errors()[0].line1 == "Unable to activate globalLWPanelServices" &&
                    host.messages.errors()[0].line2 == "   Please add plugin lwpanels.p",
                "not the one message for missing panel services");
    }
    if (!complete) require(calls.empty(), "called into a panel service record with missing operations");
    if (!shown && !(c.services & 1)) require(out.messages >= 1, "the panel was not shown and the user not told");

    // A shown panel was fully built: created, five controls added, every one
    // loaded, then opened with flags 3.
    size_t openAt = calls.size(), nullAt = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].kind == PanelCall::kOpen) openAt = i;
        if (calls[i].kind == PanelCall::kNext && calls[i].result == PanelCall::kNone && nullAt == calls.size())
            nullAt = i;
    }
    if (shown) {
        require(!host.panels.nullPanel, "opened a null panel");
        require(opens[0].flags == 3, "openPanel without flags 3");
        size_t adds = 0, sets = 0;
        for (size_t i = 0; i < openAt; ++i) {
            adds += calls[i].kind == PanelCall::kAdd;
            sets += calls[i].kind == PanelCall::kSet;
        }
        require(adds == 5 && sets == 5, "opened a panel that was not fully built and loaded");
        require(nullAt > openAt, "opened a panel after a control was missing");
    }

    const bool accepted = shown && c.answer != 0;
    const bool readBack = accepted && nullAt == calls.size();
    if (readBack)
        require(sameFields(out.instance, acceptedInstance(c)), "an accepted panel did not store what the controls held");
    else
        require(sameFields(out.instance, c.instance), "the instance changed although nothing was accepted and read back");
    if (shown && !accepted) require(host.panels.callsOf(PanelCall::kGet).empty(), "read back a dropped panel");
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Case c = decode(data, size);
    const Outcome first = activate(c, c.version);
    // The version is not looked at: any other gives the same calls and values.
    const Outcome second = activate(c, c.version ^ 0x13572468);
    require(first.result == second.result && first.log == second.log && first.lookups == second.lookups &&
                first.messages == second.messages && sameFields(first.instance, second.instance),
            "the version made a difference");
    return 0;
}
