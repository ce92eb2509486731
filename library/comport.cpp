/*
 * Implements the serial-port component: it translates between the text names kept in the settings
 * and QSerialPort's values, and keeps a named or custom baud rate and a set of single flow-control
 * flags beside QSerialPort's own settings. It also stores and loads the chosen groups of settings,
 * either in the component's own settings object or in the shared file. The named baud rate and the
 * combined flow-control mode are derived from customBaud_, customBaudRate_ and flow_. The
 * component changes QSerialPort only with applying_ set, which tells the signal handlers that the
 * change is its own. When QSerialPort is changed directly through its setters, those handlers
 * bring the derived state back in line.
 */
#include "comport.h"

#include <QStringList>
#include <array>

#include "platform/memini.h"
#include "platform/textcodec.h"
#include "zklib_ini.h"
#include "zklib_str.h"

namespace {

// Positions follow TBaudRate, so a TBaudRate value indexes this list directly; for example "9600"
// is at 7, which is br9600. "Custom" at 0 is no number.
const QStringList &baudNames()
{
    static const QStringList names{"Custom", "110",   "300",   "600",   "1200",   "2400",
                                   "4800",   "9600",  "14400", "19200", "38400",  "56000",
                                   "57600",  "115200", "128000", "256000"};
    return names;
}
const QStringList &stopBitNames()
{
    static const QStringList names{"1", "1.5", "2"};
    return names;
}
const QStringList &dataBitNames()
{
    static const QStringList names{"5", "6", "7", "8"};
    return names;
}
const QStringList &parityNames()
{
    static const QStringList names{"None", "Odd", "Even", "Mark", "Space"};
    return names;
}
const QStringList &flowNames()
{
    static const QStringList names{"Hardware", "Software", "None", "Custom"};
    return names;
}
const QStringList &rtsNames()
{
    static const QStringList names{"Disable", "Enable", "Handshake", "Toggle"};
    return names;
}
const QStringList &dtrNames()
{
    static const QStringList names{"Disable", "Enable", "Handshake"};
    return names;
}

// These three arrays run parallel to stopBitNames, dataBitNames and parityNames: the name at index
// i stands for the value at index i. For example, "1.5" at 1 maps to OneAndHalfStop.
constexpr std::array<QSerialPort::StopBits, 3> kStopBits{QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                         QSerialPort::TwoStop};
constexpr std::array<QSerialPort::DataBits, 4> kDataBits{QSerialPort::Data5, QSerialPort::Data6, QSerialPort::Data7,
                                                         QSerialPort::Data8};
constexpr std::array<QSerialPort::Parity, 5> kParity{QSerialPort::NoParity, QSerialPort::OddParity,
                                                     QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                     QSerialPort::SpaceParity};

// The position of text in names, compared ignoring letter case; def when it is none of them.
int nameIndex(const QStringList &names, const QString &text, int def)
{
    for (int i = 0; i < names.size(); ++i)
        if (SameText(names.at(i), text))
            return i;
    return def;
}

// Turns QSerialPort's current value into a name index; def is used for any value that is not in
// the table.
template <typename T, std::size_t N>
int indexOf(const std::array<T, N> &values, T value, int def)
{
    for (std::size_t i = 0; i < N; ++i)
        if (values[i] == value)
            return int(i);
    return def;
}

// Starts at 1 so that "Custom" is never matched. Returns -1 for a rate with no name: 115200 gives
// 13 (br115200), while 250000 gives -1.
int standardBaudIndex(qint32 rate)
{
    for (int i = 1; i < baudNames().size(); ++i)
        if (baudNames().at(i).toInt() == rate)
            return i;
    return -1;
}

// The pattern covers only the flags that decide the combined mode. DSRSensitivity,
// TxContinueOnXoff and the Xon/Xoff characters never affect FlowControl() and are left alone by
// SetFlowControl.
struct FlowPattern {
    TRTSFlowControl rts;
    TDTRFlowControl dtr;
    bool outCts, outDsr, xonIn, xonOut;
};
// The single flags of the modes Hardware, Software and None, in the order of TFlowControl.
constexpr std::array<FlowPattern, 3> kFlowPatterns{{
    {rtsHandshake, dtrEnable, true, false, false, false},
    {rtsEnable, dtrEnable, false, false, true, true},
    {rtsEnable, dtrEnable, false, false, false, false},
}};

}  // namespace

// 65 gives "A" and 17 gives "#17". A space (32) gives "#32", and '#' itself (35) is written as a
// bare "#".
QString ComCharToText(uint8_t code)
{
    if (code >= 33 && code <= 127)
        return QString(QChar(char16_t(code)));
    return u'#' + QString::number(code);
}

// Round trip of '#': ComCharToText(35) gives "#", which this turns back into 35. After "#", only
// plain decimal digits count. "#300" keeps its low 8 bits, 300 & 0xFF = 44. A digit string too
// long for toULongLong fails its ok flag and gives 0.
uint8_t ComTextToChar(const QString &text)
{
    if (text.isEmpty())
        return 0;
    if (text.at(0) != u'#') {
        const QByteArray bytes = platform::toCp1252(text.left(1));
        return bytes.isEmpty() ? 0 : uint8_t(bytes.at(0));
    }
    if (text.size() == 1)
        return uint8_t('#');
    const QString digits = text.mid(1);
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            return 0;
    bool ok = false;
    const qulonglong code = digits.toULongLong(&ok, 10);
    return ok ? uint8_t(code & 0xFF) : 0;
}

QString ComBoolToText(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// Every other text, the empty one included, is false.
bool ComTextToBool(const QString &text)
{
    return SameText(text, QStringLiteral("YES"));
}

// 9600 matches the default customBaudRate_ and br9600, so a new port reports br9600.
TCustomComPort::TCustomComPort(QObject *parent)
    : QSerialPort(parent)
{
    QSerialPort::setBaudRate(QSerialPort::Baud9600);
    // Settings changed through QSerialPort's own setters are taken over into the named rate and
    // the single flow-control flags.
    connect(this, &QSerialPort::baudRateChanged, this, [this](qint32 rate, QSerialPort::Directions) {
        // Without this guard, SetBaudRate(brCustom) at a rate that has a name (9600, say) would
        // have customBaud_ cleared again here.
        if (applying_)
            return;
        // A direct setBaudRate with an unnamed rate turns the port to Custom and remembers that
        // rate; a named rate clears Custom.
        customBaud_ = standardBaudIndex(rate) < 0;
        if (customBaud_)
            customBaudRate_ = rate;
    });
    connect(this, &QSerialPort::flowControlChanged, this, [this](QSerialPort::FlowControl fc) {
        if (applying_)
            return;
        // A direct mode change resets the six pattern flags to that mode's pattern. Any other
        // QSerialPort mode counts as None.
        SetFlowControl(fc == QSerialPort::HardwareControl   ? fcHardware
                       : fc == QSerialPort::SoftwareControl ? fcSoftware
                                                            : fcNone);
    });
}

// The Custom flag wins even when the running rate has a name. A port set to Custom at 9600 still
// reports brCustom.
TBaudRate TCustomComPort::BaudRate() const
{
    if (customBaud_)
        return brCustom;
    const int i = standardBaudIndex(baudRate());
    return i < 0 ? brCustom : TBaudRate(i);
}

// rate must be within 0 .. 15, because it indexes baudNames. brCustom runs the port at the
// remembered customBaudRate_.
void TCustomComPort::SetBaudRate(TBaudRate rate)
{
    customBaud_ = rate == brCustom;
    applying_ = true;
    setBaudRate(customBaud_ ? customBaudRate_ : baudNames().at(int(rate)).toInt());
    applying_ = false;
}

// Outside Custom the rate is only remembered; it takes effect on a later SetBaudRate(brCustom).
void TCustomComPort::SetCustomBaudRate(int rate)
{
    customBaudRate_ = rate;
    if (customBaud_) {
        applying_ = true;
        setBaudRate(rate);
        applying_ = false;
    }
}

// For example, RTS handshake with CTS out flow, DTR enabled and no Xon/Xoff matches the first
// pattern and gives fcHardware. Switching on XonXoffIn as well leaves every pattern unmatched,
// which gives fcCustom.
TFlowControl TCustomComPort::FlowControl() const
{
    for (std::size_t i = 0; i < kFlowPatterns.size(); ++i) {
        const FlowPattern &p = kFlowPatterns[i];
        if (flow_.ControlRTS == p.rts && flow_.ControlDTR == p.dtr && flow_.OutCTSFlow == p.outCts
            && flow_.OutDSRFlow == p.outDsr && flow_.XonXoffIn == p.xonIn && flow_.XonXoffOut == p.xonOut)
            return TFlowControl(i);
    }
    return fcCustom;
}

// fcCustom has no pattern in kFlowPatterns, so it must not index it.
void TCustomComPort::SetFlowControl(TFlowControl mode)
{
    if (mode == fcCustom)
        return;
    const FlowPattern &p = kFlowPatterns[std::size_t(mode)];
    flow_.ControlRTS = p.rts;
    flow_.ControlDTR = p.dtr;
    flow_.OutCTSFlow = p.outCts;
    flow_.OutDSRFlow = p.outDsr;
    flow_.XonXoffIn = p.xonIn;
    flow_.XonXoffOut = p.xonOut;
    applyFlowFlags();
}

void TCustomComPort::SetFlowFlags(const TComFlowControlFlags &flags)
{
    flow_ = flags;
    applyFlowFlags();
}

// Hardware control wins when both kinds are flagged: RTS handshake together with XonXoffIn gives
// HardwareControl.
void TCustomComPort::applyFlowFlags()
{
    QSerialPort::FlowControl fc = QSerialPort::NoFlowControl;
    if (flow_.ControlRTS == rtsHandshake || flow_.OutCTSFlow)
        fc = QSerialPort::HardwareControl;
    else if (flow_.XonXoffIn || flow_.XonXoffOut)
        fc = QSerialPort::SoftwareControl;
    applying_ = true;
    setFlowControl(fc);
    applying_ = false;
    // The RTS and DTR lines are set only on an open port.
    if (!isOpen())
        return;
    // RTS is driven by hand only outside hardware flow control. Under Handshake or Toggle, neither
    // line is touched.
    if (fc != QSerialPort::HardwareControl && (flow_.ControlRTS == rtsEnable || flow_.ControlRTS == rtsDisable))
        setRequestToSend(flow_.ControlRTS == rtsEnable);
    if (flow_.ControlDTR == dtrEnable || flow_.ControlDTR == dtrDisable)
        setDataTerminalReady(flow_.ControlDTR == dtrEnable);
}

QString TCustomComPort::sectionName() const
{
    return objectName();
}

// With the component's own settings object, the section name is upper-cased here; the shared-file
// functions receive it unchanged.
void TCustomComPort::writeText(const QString &key, const QString &text)
{
    if (IniFile)
        IniFile->writeString(UpperAscii(sectionName()), key, text);
    else
        WriteIniString(sectionName(), key, text);
}

void TCustomComPort::writeInt(const QString &key, int value)
{
    if (IniFile)
        IniFile->writeString(UpperAscii(sectionName()), key, QString::number(value));
    else
        WriteIniInteger(sectionName(), key, value);
}

QString TCustomComPort::readText(const QString &key, const QString &def)
{
    return IniFile ? ReadStoreString(*IniFile, sectionName(), key, def) : ReadIniString(sectionName(), key, def);
}

int TCustomComPort::readInt(const QString &key, int def)
{
    return IniFile ? ReadStoreInteger(*IniFile, sectionName(), key, def) : ReadIniInteger(sectionName(), key, def);
}

// Each group's flag in StoredProps is checked on its own, so any combination of groups is written.
void TCustomComPort::StoreIniSettings()
{
    if (StoredProps & spBasic) {
        writeText(QStringLiteral("Port"), portName());
        writeText(QStringLiteral("BaudRate"), baudNames().at(int(BaudRate())));
        // CustomBaudRate is written only while the port runs at a custom rate.
        if (BaudRate() == brCustom)
            writeInt(QStringLiteral("CustomBaudRate"), CustomBaudRate());
        // Values with no name in the tables fall back to "1", "8" and "None" through the defaults
        // of indexOf. FlowControl may be written as "Custom".
        writeText(QStringLiteral("StopBits"), stopBitNames().at(indexOf(kStopBits, stopBits(), 0)));
        writeText(QStringLiteral("DataBits"), dataBitNames().at(indexOf(kDataBits, dataBits(), 3)));
        writeText(QStringLiteral("Parity"), parityNames().at(indexOf(kParity, parity(), 0)));
        writeText(QStringLiteral("FlowControl"), flowNames().at(int(FlowControl())));
    }
    if (StoredProps & spOthers) {
        writeText(QStringLiteral("EventChar"), ComCharToText(EventChar));
        writeText(QStringLiteral("DiscardNull"), ComBoolToText(DiscardNull));
    }
    if (StoredProps & spParity) {
        writeText(QStringLiteral("Parity.Check"), ComBoolToText(ParityOptions.Check));
        writeText(QStringLiteral("Parity.Replace"), ComBoolToText(ParityOptions.Replace));
        writeText(QStringLiteral("Parity.ReplaceChar"), ComCharToText(ParityOptions.ReplaceChar));
    }
    if (StoredProps & spBuffer) {
        writeInt(QStringLiteral("Buffer.OutputSize"), Buffer.OutputSize);
        writeInt(QStringLiteral("Buffer.InputSize"), Buffer.InputSize);
    }
    if (StoredProps & spTimeouts) {
        writeInt(QStringLiteral("Timeouts.ReadInterval"), Timeouts.ReadInterval);
        writeInt(QStringLiteral("Timeouts.ReadTotalConstant"), Timeouts.ReadTotalConstant);
        writeInt(QStringLiteral("Timeouts.ReadTotalMultiplier"), Timeouts.ReadTotalMultiplier);
        writeInt(QStringLiteral("Timeouts.WriteTotalConstant"), Timeouts.WriteTotalConstant);
        writeInt(QStringLiteral("Timeouts.WriteTotalMultiplier"), Timeouts.WriteTotalMultiplier);
    }
    if (StoredProps & spFlowControl) {
        // rtsNames and dtrNames follow the order of TRTSFlowControl and TDTRFlowControl, so the
        // enum value indexes them.
        writeText(QStringLiteral("FlowControl.ControlRTS"), rtsNames().at(int(flow_.ControlRTS)));
        writeText(QStringLiteral("FlowControl.ControlDTR"), dtrNames().at(int(flow_.ControlDTR)));
        writeText(QStringLiteral("FlowControl.DSRSensitivity"), ComBoolToText(flow_.DSRSensitivity));
        writeText(QStringLiteral("FlowControl.OutCTSFlow"), ComBoolToText(flow_.OutCTSFlow));
        writeText(QStringLiteral("FlowControl.OutDSRFlow"), ComBoolToText(flow_.OutDSRFlow));
        writeText(QStringLiteral("FlowControl.TxContinueOnXoff"), ComBoolToText(flow_.TxContinueOnXoff));
        writeText(QStringLiteral("FlowControl.XonXoffIn"), ComBoolToText(flow_.XonXoffIn));
        writeText(QStringLiteral("FlowControl.XonXoffOut"), ComBoolToText(flow_.XonXoffOut));
        writeText(QStringLiteral("FlowControl.XoffChar"), ComCharToText(flow_.XoffChar));
        writeText(QStringLiteral("FlowControl.XonChar"), ComCharToText(flow_.XonChar));
    }
}

// Stored texts that match no name fall back to br9600, one stop bit, 8 data bits and no parity.
// The flow-control fallback is fcCustom, which leaves the flags unchanged.
void TCustomComPort::LoadIniSettings()
{
    // Each value is applied before the next key is read: the defaults of later keys are the
    // values that the earlier ones left (FlowControl sets the single flags that the flow-control
    // group then overrides).
    auto readBool = [this](const QString &key, bool current) {
        return ComTextToBool(readText(key, ComBoolToText(current)));
    };
    auto readChar = [this](const QString &key, uint8_t current) {
        return ComTextToChar(readText(key, ComCharToText(current)));
    };
    // Every flag passes through SetFlowFlags. Reading OutCTSFlow = Yes therefore switches
    // QSerialPort to HardwareControl, and sets the lines of an open port, before the Xon/Xoff keys
    // are read.
    auto setFlag = [this](auto TComFlowControlFlags::*member, auto value) {
        TComFlowControlFlags f = flow_;
        f.*member = value;
        SetFlowFlags(f);
    };

    if (StoredProps & spBasic) {
        setPortName(readText(QStringLiteral("Port"), portName()));
        // BaudRate = Custom runs the port at the rate that is already remembered. The next key
        // then replaces that rate.
        SetBaudRate(TBaudRate(
            nameIndex(baudNames(), readText(QStringLiteral("BaudRate"), baudNames().at(int(BaudRate()))), br9600)));
        // A missing CustomBaudRate key yields 9600, whatever custom rate was remembered before.
        if (BaudRate() == brCustom)
            SetCustomBaudRate(readInt(QStringLiteral("CustomBaudRate"), 9600));
        setStopBits(kStopBits[std::size_t(nameIndex(
            stopBitNames(),
            readText(QStringLiteral("StopBits"), stopBitNames().at(indexOf(kStopBits, stopBits(), 0))), 0))]);
        setDataBits(kDataBits[std::size_t(nameIndex(
            dataBitNames(),
            readText(QStringLiteral("DataBits"), dataBitNames().at(indexOf(kDataBits, dataBits(), 3))), 3))]);
        setParity(kParity[std::size_t(nameIndex(
            parityNames(), readText(QStringLiteral("Parity"), parityNames().at(indexOf(kParity, parity(), 0))), 0))]);
        SetFlowControl(TFlowControl(nameIndex(
            flowNames(), readText(QStringLiteral("FlowControl"), flowNames().at(int(FlowControl()))), fcCustom)));
    }
    if (StoredProps & spOthers) {
        EventChar = readChar(QStringLiteral("EventChar"), EventChar);
        DiscardNull = readBool(QStringLiteral("DiscardNull"), DiscardNull);
    }
    if (StoredProps & spParity) {
        ParityOptions.Check = readBool(QStringLiteral("Parity.Check"), ParityOptions.Check);
        ParityOptions.Replace = readBool(QStringLiteral("Parity.Replace"), ParityOptions.Replace);
        ParityOptions.ReplaceChar = readChar(QStringLiteral("Parity.ReplaceChar"), ParityOptions.ReplaceChar);
    }
    if (StoredProps & spBuffer) {
        Buffer.OutputSize = readInt(QStringLiteral("Buffer.OutputSize"), Buffer.OutputSize);
        Buffer.InputSize = readInt(QStringLiteral("Buffer.InputSize"), Buffer.InputSize);
    }
    if (StoredProps & spTimeouts) {
        Timeouts.ReadInterval = readInt(QStringLiteral("Timeouts.ReadInterval"), Timeouts.ReadInterval);
        Timeouts.ReadTotalConstant = readInt(QStringLiteral("Timeouts.ReadTotalConstant"), Timeouts.ReadTotalConstant);
        Timeouts.ReadTotalMultiplier =
            readInt(QStringLiteral("Timeouts.ReadTotalMultiplier"), Timeouts.ReadTotalMultiplier);
        Timeouts.WriteTotalConstant =
            readInt(QStringLiteral("Timeouts.WriteTotalConstant"), Timeouts.WriteTotalConstant);
        Timeouts.WriteTotalMultiplier =
            readInt(QStringLiteral("Timeouts.WriteTotalMultiplier"), Timeouts.WriteTotalMultiplier);
    }
    if (StoredProps & spFlowControl) {
        // Texts that match no name set RTS and DTR to Disable.
        setFlag(&TComFlowControlFlags::ControlRTS,
                TRTSFlowControl(nameIndex(
                    rtsNames(), readText(QStringLiteral("FlowControl.ControlRTS"), rtsNames().at(int(flow_.ControlRTS))),
                    rtsDisable)));
        setFlag(&TComFlowControlFlags::ControlDTR,
                TDTRFlowControl(nameIndex(
                    dtrNames(), readText(QStringLiteral("FlowControl.ControlDTR"), dtrNames().at(int(flow_.ControlDTR))),
                    dtrDisable)));
        setFlag(&TComFlowControlFlags::DSRSensitivity,
                readBool(QStringLiteral("FlowControl.DSRSensitivity"), flow_.DSRSensitivity));
        setFlag(&TComFlowControlFlags::OutCTSFlow, readBool(QStringLiteral("FlowControl.OutCTSFlow"), flow_.OutCTSFlow));
        setFlag(&TComFlowControlFlags::OutDSRFlow, readBool(QStringLiteral("FlowControl.OutDSRFlow"), flow_.OutDSRFlow));
        setFlag(&TComFlowControlFlags::TxContinueOnXoff,
                readBool(QStringLiteral("FlowControl.TxContinueOnXoff"), flow_.TxContinueOnXoff));
        setFlag(&TComFlowControlFlags::XonXoffIn, readBool(QStringLiteral("FlowControl.XonXoffIn"), flow_.XonXoffIn));
        setFlag(&TComFlowControlFlags::XonXoffOut, readBool(QStringLiteral("FlowControl.XonXoffOut"), flow_.XonXoffOut));
        setFlag(&TComFlowControlFlags::XoffChar, readChar(QStringLiteral("FlowControl.XoffChar"), flow_.XoffChar));
        setFlag(&TComFlowControlFlags::XonChar, readChar(QStringLiteral("FlowControl.XonChar"), flow_.XonChar));
    }
}
