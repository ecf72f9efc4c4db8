#pragma once

#include "analyser/capture.h"
#include "measure/siconvert.h"

#include <QString>

#include <functional>
#include <optional>

// What the SCPI server needs from the instrument: typed requests in, one outcome each, in the
// order given. The adapter on an instrument session (scpi/looplink.h) implements it.
namespace scpi {

// The instrument's settings as the loop knows them (codes as on the wire).
struct InstrumentView
{
    bool connected = false; // the loop is polling
    int mode = 1;
    int resolution = 0;
    int input = 0;
    qint32 ifOffsetHz = 0;
    bool ifApplied = false;
    bool ifPlus = true;
    int generatorCode = 255;
    int pwmDuty = 0;
};

struct Reading
{
    int modeCode = 0;
    measure::SiValue si;
    QString text; // the display text, the L/C meter's own included
};

struct Request
{
    enum class Kind { Settings, Generator, Pwm, ResetCounter, Calibrate, LcMeter, Capture, Reading };
    Kind kind = Kind::Reading;
    // Settings: the codes to send (all of them: the request carries what goes on the wire).
    int mode = 0;
    int resolution = 0;
    int input = 0;
    qint32 ifOffsetHz = 0;
    bool ifApplied = false;
    bool ifPlus = true;
    // Generator code, PWM duty, or the L/C meter's letter ('c' or 'l').
    int value = 0;
    // Capture: the input's letter ('r', 'i', 't'), the skip count and the sample period.
    char captureLetter = 0;
    int skip = 0;
    int periodUs = 2;
    // Reading: one measured after every request before it; else the last one will do when it was.
    bool fresh = true;
};

struct Outcome
{
    bool ok = true;
    int error = 0;  // an SCPI error code when !ok
    QString detail; // in the user's words
    Reading reading;
    analyser::Capture capture;
};

using Done = std::function<void(const Outcome &)>;

class Instrument
{
public:
    virtual ~Instrument() = default;
    // Requests go to the instrument in the order submitted, across all clients; done is called
    // once, later or at once.
    virtual void submit(const Request &request, Done done) = 0;
    virtual InstrumentView view() const = 0;
    // The serial number of *IDN?: a stable name of the instrument's port.
    virtual QString serial() const = 0;
    // The capture taken last, by any client.
    virtual std::optional<analyser::Capture> lastCapture() const = 0;
};

} // namespace scpi
