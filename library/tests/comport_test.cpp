// Storing and loading a serial port's settings in the shared settings file, on real files in a
// temporary application folder.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "appfolder.h"
#include "comport.h"
#include "messagerecorder.h"
#include "platform/memini.h"
#include "zklib_ini.h"

using testing_support::MessageRecorder;
using testing_support::TempAppFolder;

namespace {

// Each test gets a fresh temporary program folder and a port whose object name BCReader picks the
// section; the tests read it back as BCREADER, and a section written as [BCReader] still loads, so
// section names are matched without regard to letter case.
class ComPortSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings object is dropped before the folder is switched, so that no copy loaded by
        // an earlier test is used in place of this folder's file.
        ReleaseSettingsObject();
        app.useAsProgramFolder("TESTPROG");
        // The configuration folder must exist before any store writes the settings file into it.
        QDir().mkpath(Configpath);
        port.setObjectName("BCReader");
        port.setPortName("COM1");
    }
    // Released again so that nothing this test loaded is still held when the next test starts.
    void TearDown() override { ReleaseSettingsObject(); }

    // Replaces the settings file and drops the in-memory copy, so the next call loads it.
    void writeIni(const QString &text)
    {
        ReleaseSettingsObject();
        app.writeIni(text);
    }
    // The file on disk, as another program would see it.
    platform::MemIniFile onDisk() const { return platform::MemIniFile(IniFilename); }
    // Each call reads through a new MemIniFile, so it sees only what has reached the disk;
    // "<missing>" tells an absent key apart from an empty value.
    QString diskValue(const QString &key) const { return onDisk().readString("BCREADER", key, "<missing>"); }

    TempAppFolder app;
    MessageRecorder msgs;
    // Members are destroyed in reverse order, so the port goes before the message recorder and the
    // temporary folder.
    TComPort port;
};

// The keys of the basic group in the order the store writes them; the tests compare whole
// sections, so the order matters.
const QStringList kBasicKeys{"Port", "BaudRate", "StopBits", "DataBits", "Parity", "FlowControl"};

}  // namespace

// In the written cases a printable character, '#' included, is written as itself, while 32 and
// below and 128 and above are written as '#' and the decimal code.
TEST(ComPortText, CharacterTextForms)
{
    const std::vector<std::pair<int, QString>> written{
        {65, "A"}, {33, "!"}, {127, QString(QChar(127))}, {35, "#"}, {32, "#32"}, {13, "#13"},
        {0, "#0"}, {128, "#128"}, {255, "#255"}};
    for (const auto &[code, text] : written)
        EXPECT_EQ(ComCharToText(uint8_t(code)), text) << code;

    // Reading takes the first character of a longer text, a lone '#' is the character itself, and
    // leading zeros are accepted; anything after '#' that is not plain digits gives 0, "#300"
    // gives 44 (300 − 256), and a number too long to hold gives 0.
    const std::vector<std::pair<QString, int>> read{
        {"", 0},      {"A", 65},     {"AB", 65},  {"#", 35},   {"#17", 17}, {"#013", 13},
        {"#x", 0},    {"#1a", 0},    {"#-1", 0},  {"# 5", 0},  {"#300", 44},
        {"#99999999999999999999999", 0},  {QString(QChar(0x20AC)), 128}, {QString(QChar(0xE4)), 0xE4}};
    for (const auto &[text, code] : read)
        EXPECT_EQ(ComTextToChar(text), code) << text.toStdString();

    // All 256 codes have to survive being written and read again.
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(ComTextToChar(ComCharToText(uint8_t(code))), code) << "round trip of " << code;
}

TEST(ComPortText, YesNoText)
{
    EXPECT_EQ(ComBoolToText(true), "Yes");
    EXPECT_EQ(ComBoolToText(false), "No");
    for (const char *t : {"YES", "yes", "yEs"})
        EXPECT_TRUE(ComTextToBool(t)) << t;
    // Only the word yes in some letter case reads as true; surrounding spaces, digits, "true" and
    // the empty text all read as false.
    for (const char *t : {"", "No", "1", "true", " yes", "yes ", "Ja"})
        EXPECT_FALSE(ComTextToBool(t)) << t;
}

TEST_F(ComPortSettings, StoreOfBasicSettingsWritesExactlyTheBasicKeys)
{
    // The six basic keys are the only ones written, so the default StoredProps covers the basic
    // group alone.
    port.StoreIniSettings();  // the declared bar-code reader: COM1, 9600 8N1, no flow control
    EXPECT_EQ(onDisk().readSections(), QStringList({"BCREADER"}));
    EXPECT_EQ(onDisk().readSection("BCREADER"), kBasicKeys);
    const QStringList values{"COM1", "9600", "1", "8", "None", "None"};
    for (int i = 0; i < kBasicKeys.size(); ++i)
        EXPECT_EQ(diskValue(kBasicKeys[i]), values[i]) << kBasicKeys[i].toStdString();

    // With brCustom the BaudRate key holds "Custom" and the rate goes into a seventh key,
    // CustomBaudRate, after the basic ones.
    port.SetBaudRate(brCustom);
    port.SetCustomBaudRate(250000);
    port.setStopBits(QSerialPort::OneAndHalfStop);
    port.setDataBits(QSerialPort::Data5);
    port.setParity(QSerialPort::SpaceParity);
    port.SetFlowControl(fcSoftware);
    port.StoreIniSettings();
    EXPECT_EQ(onDisk().readSection("BCREADER"),
              QStringList({"Port", "BaudRate", "StopBits", "DataBits", "Parity", "FlowControl", "CustomBaudRate"}));
    EXPECT_EQ(diskValue("BaudRate"), "Custom");
    EXPECT_EQ(diskValue("CustomBaudRate"), "250000");
    EXPECT_EQ(diskValue("StopBits"), "1.5");
    EXPECT_EQ(diskValue("DataBits"), "5");
    EXPECT_EQ(diskValue("Parity"), "Space");
    EXPECT_EQ(diskValue("FlowControl"), "Software");
}

TEST_F(ComPortSettings, StoreOfAllGroupsWritesEveryKeyInOrderWithItsTextForm)
{
    port.StoredProps = spBasic | spFlowControl | spBuffer | spTimeouts | spParity | spOthers;
    port.EventChar = 13;
    port.ParityOptions.Check = true;
    port.ParityOptions.ReplaceChar = 200;
    port.Buffer.OutputSize = 4096;
    // Negative timeouts are written with their sign.
    port.Timeouts.ReadInterval = -1;
    TComFlowControlFlags f = port.FlowFlags();
    f.XoffChar = 19;
    f.XonChar = 'A';
    f.ControlRTS = rtsToggle;
    port.SetFlowFlags(f);
    port.StoreIniSettings();

    EXPECT_EQ(onDisk().readSection("BCREADER"),
              QStringList({"Port", "BaudRate", "StopBits", "DataBits", "Parity", "FlowControl", "EventChar",
                           "DiscardNull", "Parity.Check", "Parity.Replace", "Parity.ReplaceChar",
                           "Buffer.OutputSize", "Buffer.InputSize", "Timeouts.ReadInterval",
                           "Timeouts.ReadTotalConstant", "Timeouts.ReadTotalMultiplier",
                           "Timeouts.WriteTotalConstant", "Timeouts.WriteTotalMultiplier",
                           "FlowControl.ControlRTS", "FlowControl.ControlDTR", "FlowControl.DSRSensitivity",
                           "FlowControl.OutCTSFlow", "FlowControl.OutDSRFlow", "FlowControl.TxContinueOnXoff",
                           "FlowControl.XonXoffIn", "FlowControl.XonXoffOut", "FlowControl.XoffChar",
                           "FlowControl.XonChar"}));
    EXPECT_EQ(diskValue("FlowControl"), "Custom");  // RTS toggling is no named mode
    EXPECT_EQ(diskValue("EventChar"), "#13");
    EXPECT_EQ(diskValue("DiscardNull"), "No");
    EXPECT_EQ(diskValue("Parity.Check"), "Yes");
    EXPECT_EQ(diskValue("Parity.ReplaceChar"), "#200");
    EXPECT_EQ(diskValue("Buffer.OutputSize"), "4096");
    EXPECT_EQ(diskValue("Timeouts.ReadInterval"), "-1");
    EXPECT_EQ(diskValue("FlowControl.ControlRTS"), "Toggle");
    EXPECT_EQ(diskValue("FlowControl.XoffChar"), "#19");
    EXPECT_EQ(diskValue("FlowControl.XonChar"), "A");
}

// Values are read without regard to letter case; a value the store does not know falls back to a
// fixed default: StopBits 3 gives one stop bit, DataBits 9 gives 8, and BaudRate 12345 gives
// br9600, not a custom rate.
TEST_F(ComPortSettings, LoadOfNamedValues)
{
    struct Case {
        const char *section;
        TBaudRate rate;
        int baud;
        QSerialPort::StopBits stop;
        QSerialPort::DataBits data;
        QSerialPort::Parity parity;
    };
    const Case cases[] = {
        {"BaudRate=38400\nStopBits=3\nDataBits=7\nParity=even\n", br38400, 38400, QSerialPort::OneStop,
         QSerialPort::Data7, QSerialPort::EvenParity},
        {"BaudRate=115200\nStopBits=1.5\nDataBits=5\nParity=MARK\n", br115200, 115200,
         QSerialPort::OneAndHalfStop, QSerialPort::Data5, QSerialPort::MarkParity},
        {"BaudRate=12345\nStopBits=2\nDataBits=9\nParity=x\n", br9600, 9600, QSerialPort::TwoStop,
         QSerialPort::Data8, QSerialPort::NoParity},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.section);
        writeIni(QString("[BCReader]\nPort=COM7\n") + c.section);
        TComPort p;
        p.setObjectName("BCReader");
        // The port starts with odd parity, so "Parity=x" giving NoParity shows that the fallback
        // is a default and not the port's current value.
        p.setParity(QSerialPort::OddParity);
        p.LoadIniSettings();
        EXPECT_EQ(p.portName(), "COM7");
        EXPECT_EQ(p.BaudRate(), c.rate);
        EXPECT_EQ(p.baudRate(), c.baud);
        EXPECT_EQ(p.stopBits(), c.stop);
        EXPECT_EQ(p.dataBits(), c.data);
        EXPECT_EQ(p.parity(), c.parity);
        // CustomBaudRate is only read or written when the rate is custom.
        EXPECT_EQ(diskValue("CustomBaudRate"), "<missing>") << "neither read nor written";
    }
}

// "custom" without a CustomBaudRate key sets the custom rate to 9600 rather than keeping the
// port's 31250, and that 9600 is written back to the file.
TEST_F(ComPortSettings, CustomRateWithoutItsKeyLoadsAndWritesBack9600)
{
    port.SetBaudRate(brCustom);
    port.SetCustomBaudRate(31250);  // the current custom rate is not the default
    writeIni("[BCReader]\nBaudRate=custom\n");
    port.LoadIniSettings();
    EXPECT_EQ(port.BaudRate(), brCustom);
    EXPECT_EQ(port.CustomBaudRate(), 9600);
    EXPECT_EQ(port.baudRate(), 9600);
    EXPECT_EQ(diskValue("CustomBaudRate"), "9600");

    writeIni("[BCReader]\nBaudRate=Custom\nCustomBaudRate=250000\n");
    port.LoadIniSettings();
    EXPECT_EQ(port.baudRate(), 250000);
}

TEST_F(ComPortSettings, MissingKeysAreWrittenBackWithTheCurrentValues)
{
    // Only the basic group and spOthers are stored, so EventChar and DiscardNull are expected but
    // no flow, buffer, timeout or parity options.
    port.StoredProps = spBasic | spOthers;
    port.setPortName(QString());  // an empty text is not written
    port.setDataBits(QSerialPort::Data7);
    port.EventChar = 10;
    // Keys that are missing from the file are appended after the keys that were there, in store
    // order, with the port's current values; the empty port name is left out altogether.
    writeIni("[BCReader]\nParity=Odd\n");
    port.LoadIniSettings();
    EXPECT_EQ(port.parity(), QSerialPort::OddParity);
    EXPECT_EQ(onDisk().readSection("BCREADER"),
              QStringList({"Parity", "BaudRate", "StopBits", "DataBits", "FlowControl", "EventChar", "DiscardNull"}));
    EXPECT_EQ(diskValue("DataBits"), "7");
    EXPECT_EQ(diskValue("EventChar"), "#10");
    EXPECT_EQ(port.EventChar, 10);
    // Every key read is a named variable section.key.
    const TVarObject *v = FindVariable("BCREADER.DataBits");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Value.toString(), "7");
}

// A named mode sets its flags first, and keys of the flow group are then read over them; the
// mode's flags are written back when their keys are missing.
TEST_F(ComPortSettings, FlowControlModeSetsTheFlagsThatTheFlowGroupOverrides)
{
    port.StoredProps = spBasic | spFlowControl;
    writeIni("[BCReader]\nFlowControl=hardware\nFlowControl.XonChar=#17\n");
    port.LoadIniSettings();
    EXPECT_EQ(port.FlowControl(), fcHardware);
    EXPECT_EQ(port.flowControl(), QSerialPort::HardwareControl);
    EXPECT_EQ(port.FlowFlags().XonChar, 17);
    EXPECT_EQ(diskValue("FlowControl.ControlRTS"), "Handshake") << "the mode's flag written back";
    EXPECT_EQ(diskValue("FlowControl.OutCTSFlow"), "Yes");

    // Flags that contradict Hardware turn the mode into Custom, and because XonXoffOut is on,
    // QSerialPort is set to SoftwareControl.
    writeIni("[BCReader]\nFlowControl=Hardware\nFlowControl.OutCTSFlow=no\nFlowControl.ControlRTS=Enable\n"
             "FlowControl.XonXoffOut=YES\n");
    port.LoadIniSettings();
    EXPECT_EQ(port.FlowControl(), fcCustom);
    EXPECT_EQ(port.flowControl(), QSerialPort::SoftwareControl);
    EXPECT_FALSE(port.FlowFlags().OutCTSFlow);
    EXPECT_TRUE(port.FlowFlags().XonXoffOut);

    writeIni("[BCReader]\nFlowControl=bogus\nFlowControl.ControlRTS=bogus\n");
    port.LoadIniSettings();  // an unknown mode is Custom and changes no flag
    // The unknown ControlRTS text reads as rtsDisable, replacing the Enable from the previous
    // load, while the absent XonXoffOut key leaves the true from before.
    EXPECT_EQ(port.FlowFlags().ControlRTS, rtsDisable);
    EXPECT_TRUE(port.FlowFlags().XonXoffOut);
}

TEST_F(ComPortSettings, StoredSettingsLoadBackIntoAnotherPort)
{
    const TStoredProps all = spBasic | spFlowControl | spBuffer | spTimeouts | spParity | spOthers;
    port.StoredProps = all;
    port.setPortName("ttyUSB3");
    port.SetBaudRate(br57600);
    port.setParity(QSerialPort::EvenParity);
    port.EventChar = '#';
    port.DiscardNull = true;
    // A replacement character of 0 has to come back as 0, through its "#0" form.
    port.ParityOptions = {true, true, 0};
    port.Buffer = {.InputSize = 512, .OutputSize = 8192};
    port.Timeouts = {5, 6, 7, 8, 9};
    TComFlowControlFlags f;
    f.ControlRTS = rtsHandshake;
    f.ControlDTR = dtrHandshake;
    f.DSRSensitivity = true;
    f.OutDSRFlow = true;
    f.TxContinueOnXoff = true;
    f.XonXoffIn = true;
    // Codes above 127 and the space are written in their '#' form and must read back to the same
    // code.
    f.XoffChar = 0x93;
    f.XonChar = ' ';
    port.SetFlowFlags(f);
    port.StoreIniSettings();
    // Dropping the cached settings makes the second port load from the file on disk.
    ReleaseSettingsObject();

    TComPort other;
    // The name in lower case still finds the section that was written as BCREADER.
    other.setObjectName("bcreader");
    other.StoredProps = all;
    other.LoadIniSettings();
    EXPECT_EQ(other.portName(), "ttyUSB3");
    EXPECT_EQ(other.BaudRate(), br57600);
    EXPECT_EQ(other.parity(), QSerialPort::EvenParity);
    EXPECT_EQ(other.EventChar, '#');
    EXPECT_TRUE(other.DiscardNull);
    EXPECT_TRUE(other.ParityOptions.Check && other.ParityOptions.Replace);
    EXPECT_EQ(other.ParityOptions.ReplaceChar, 0);
    EXPECT_EQ(other.Buffer.InputSize, 512);
    EXPECT_EQ(other.Buffer.OutputSize, 8192);
    EXPECT_EQ(other.Timeouts.ReadInterval, 5);
    EXPECT_EQ(other.Timeouts.WriteTotalMultiplier, 9);
    const TComFlowControlFlags &g = other.FlowFlags();
    EXPECT_EQ(g.ControlRTS, rtsHandshake);
    EXPECT_EQ(g.ControlDTR, dtrHandshake);
    EXPECT_TRUE(g.DSRSensitivity && g.OutDSRFlow && g.TxContinueOnXoff && g.XonXoffIn);
    EXPECT_FALSE(g.OutCTSFlow || g.XonXoffOut);
    EXPECT_EQ(g.XoffChar, 0x93);
    EXPECT_EQ(g.XonChar, ' ');
}

// When the port has its own settings object, the section is still its name in upper case, the
// shared file is never created, and no named variables are registered.
TEST_F(ComPortSettings, OwnSettingsObjectTakesThePlaceOfTheSharedFile)
{
    const QString ownFile = app.configPath() + "/port.ini";
    platform::MemIniFile own(ownFile);
    port.setObjectName("OwnPort");
    port.IniFile = &own;
    port.StoreIniSettings();
    EXPECT_EQ(own.readString("OWNPORT", "BaudRate", ""), "9600");
    EXPECT_FALSE(QFile::exists(IniFilename)) << "the shared file is not touched";

    // The spaces around the number are ignored when the rate is read, giving 19200.
    own.writeString("OWNPORT", "BaudRate", " 19200 ");
    own.deleteKey("OWNPORT", "Parity");
    port.LoadIniSettings();
    EXPECT_EQ(port.baudRate(), 19200);
    // A new MemIniFile is used for reading, so the Parity key that was written back must have
    // reached the file itself.
    EXPECT_EQ(platform::MemIniFile(ownFile).readString("OWNPORT", "Parity", ""), "None") << "written back";
    EXPECT_FALSE(QFile::exists(IniFilename));
    EXPECT_EQ(FindVariable("OWNPORT.BaudRate"), nullptr) << "no named variables";
}

// A non-standard rate set through QSerialPort turns the port's rate into brCustom with that
// number, and a standard rate maps back to its named value; what is stored is the rate as it is
// after these calls.
TEST_F(ComPortSettings, SettingsMadeThroughQSerialPortAreSeenByTheStore)
{
    port.setBaudRate(12345);
    EXPECT_EQ(port.BaudRate(), brCustom);
    EXPECT_EQ(port.CustomBaudRate(), 12345);
    port.setBaudRate(QSerialPort::Baud19200);
    EXPECT_EQ(port.BaudRate(), br19200);
    port.setFlowControl(QSerialPort::HardwareControl);
    EXPECT_EQ(port.FlowControl(), fcHardware);
    port.StoreIniSettings();
    EXPECT_EQ(diskValue("BaudRate"), "19200");
    EXPECT_EQ(diskValue("FlowControl"), "Hardware");
}
