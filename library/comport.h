#pragma once
// The serial-port component: a QSerialPort that also carries the settings of the serial
// driver that Qt does not model (event and parity characters, driver buffers, timeouts, the
// single flow-control lines), and stores and loads all of them in the shared settings file.
//
// The section is the component's objectName (upper-cased by the settings layer). Which groups
// of settings take part is chosen by StoredProps. Load reads every key with the port's current
// value as its default, so a missing key is written back with that value.
#include <QSerialPort>
#include <QString>
#include <cstdint>

namespace platform {
class MemIniFile;
}

// Groups of stored settings (flags).
enum TStoredProp : int {
    spBasic = 1,
    spFlowControl = 2,
    spBuffer = 4,
    spTimeouts = 8,
    spParity = 16,
    spOthers = 32,
};
using TStoredProps = int;

enum TBaudRate {
    brCustom, br110, br300, br600, br1200, br2400, br4800, br9600, br14400, br19200, br38400,
    br56000, br57600, br115200, br128000, br256000
};
// The combined flow-control mode; Custom is any other combination of the single flags.
enum TFlowControl { fcHardware, fcSoftware, fcNone, fcCustom };
enum TRTSFlowControl { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };
enum TDTRFlowControl { dtrDisable, dtrEnable, dtrHandshake };

struct TComFlowControlFlags {
    TRTSFlowControl ControlRTS = rtsEnable;
    TDTRFlowControl ControlDTR = dtrEnable;
    bool DSRSensitivity = false;
    bool OutCTSFlow = false;
    bool OutDSRFlow = false;
    bool TxContinueOnXoff = false;
    bool XonXoffIn = false;
    bool XonXoffOut = false;
    uint8_t XoffChar = 19;
    uint8_t XonChar = 17;
};

struct TComParityOptions {
    bool Check = false;
    bool Replace = false;
    uint8_t ReplaceChar = 0;
};

struct TComBuffer {
    int InputSize = 1024;
    int OutputSize = 1024;
};

struct TComTimeouts {
    int ReadInterval = -1;
    int ReadTotalConstant = 0;
    int ReadTotalMultiplier = 0;
    int WriteTotalConstant = 1000;
    int WriteTotalMultiplier = 100;
};

// The text forms of the stored settings.
// A character of code 33..127 is written as itself, every other code as "#" + decimal code.
QString ComCharToText(uint8_t code);
// Empty: 0; not beginning with "#": its first character (Windows-1252 code); "#" alone: "#";
// "#" + decimal digits: that code (low 8 bits); "#" + anything else: 0.
uint8_t ComTextToChar(const QString &text);
QString ComBoolToText(bool value);   // "Yes" / "No"
bool ComTextToBool(const QString &text);  // "YES" in any letter case is true

class TCustomComPort : public QSerialPort {
    Q_OBJECT
public:
    explicit TCustomComPort(QObject *parent = nullptr);

    // The groups that StoreIniSettings and LoadIniSettings handle.
    TStoredProps StoredProps = spBasic;
    // An optional settings object of the component's own; when set, the settings go there
    // instead of the shared settings file. Not owned.
    platform::MemIniFile *IniFile = nullptr;

    // Settings the serial driver has and QSerialPort does not: kept with the component.
    uint8_t EventChar = 0;
    bool DiscardNull = false;
    TComParityOptions ParityOptions;
    TComBuffer Buffer;
    TComTimeouts Timeouts;

    // The baud rate as a named rate; Custom runs the port at CustomBaudRate.
    TBaudRate BaudRate() const;
    void SetBaudRate(TBaudRate rate);
    int CustomBaudRate() const { return customBaudRate_; }
    void SetCustomBaudRate(int rate);

    TFlowControl FlowControl() const;
    // Sets the single flags of a mode (Custom changes nothing).
    void SetFlowControl(TFlowControl mode);
    const TComFlowControlFlags &FlowFlags() const { return flow_; }
    void SetFlowFlags(const TComFlowControlFlags &flags);

    // Writes the keys of every group in StoredProps (each write saves the file).
    virtual void StoreIniSettings();
    // Reads the keys of every group in StoredProps and applies each at once.
    virtual void LoadIniSettings();

private:
    QString sectionName() const;
    void writeText(const QString &key, const QString &text);
    void writeInt(const QString &key, int value);
    QString readText(const QString &key, const QString &def);
    int readInt(const QString &key, int def);
    // Brings QSerialPort's flow control and, on an open port, the RTS and DTR lines in line
    // with the single flags.
    void applyFlowFlags();

    bool customBaud_ = false;
    int customBaudRate_ = 9600;
    TComFlowControlFlags flow_;
    bool applying_ = false;   // the component itself changes QSerialPort's settings
};

class TComPort : public TCustomComPort {
    Q_OBJECT
public:
    using TCustomComPort::TCustomComPort;
};
