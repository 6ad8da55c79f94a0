// Decoding of accepted item values into the shared variable table and the
// value terminals.

#include "server/ValueDecoding.h"

#include "platform/com/OpcStream.h"
#include "platform/com/Variant.h"
#include "platform/os/Text.h"
#include "server/OPCDA.h"
#include "server/ServerData.h"
#include "server/ServerDevices.h"
#include "tests/server/ServerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace platform::os::literals;
using common::TOPCTagType;
using platform::os::Variant;
using server::TCastValue;
using server::TOPCVariableIndexItem;
using server_test::TestVariable;

// Device 1 has variables at these addresses; device 2 one at address 1.
const std::vector<std::int32_t> kAddresses = {1, 3, 30, 31, 40, 41, 2147483647};

// Device 1 has variables at 10..26, one more than a 16-bit bit string needs, so a write past bit
// 15 would show. It also has variables at kAddresses. Device 2 has one variable, and one variable
// carries an address that does not parse. Every variable starts at its initial value, -1 for all
// but MINUS, so "still -1" means "not written".
class Decoding : public server_test::ServerTest {
 protected:
  void SetUp() override {
    std::vector<TestVariable> variables;
    for (std::int32_t a = 10; a <= 26; ++a) variables.push_back(Var(1, a));
    for (std::int32_t a : kAddresses) variables.push_back(Var(1, a));
    variables.push_back(Var(2, 1));
    // This variable starts at -7 so the NoOwnVariable test can tell it apart from the -1 of every
    // other variable.
    variables.push_back({999, "MINUS", "OPC:DEVICE=1;ADDRESS=x", -7.0f});  // address -1
    OpenSection(variables);
    BuildVariableIndex();
    // position_ maps a routing string to its row in the shared table. Value() looks rows up
    // through it.
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(variables.size()); ++i)
      position_[variables[i].Routing] = i;
    // Device address 1 has number 0 and address 2 has number 1. The terminal tests match
    // SetOwnerId and SelectedDevice against these numbers, not against the addresses.
    AddDevice(1, 0);
    AddDevice(2, 1);
  }

  static TestVariable Var(std::int32_t device, std::int32_t address) {
    // The first field is device*1000 plus the low 16 bits of the address. For example, (1,30)
    // gives 1030, (1,2147483647) gives 1000+65535 = 66535 and (2,1) gives 2001, so all these
    // values stay distinct.
    return {device * 1000 + (address & 0xFFFF), "V" + std::to_string(address),
            "OPC:DEVICE=" + std::to_string(device) + ";ADDRESS=" + std::to_string(address), -1.0f};
  }

  void AddDevice(std::int32_t address, std::int32_t number) {
    auto device = std::make_unique<server::TDevice>();
    device->DeviceAddress = address;
    device->DeviceNumber = number;
    devices_.Add(device.release());
  }

  // The value of variable (device, address).
  float Value(std::int32_t device, std::int32_t address) {
    const std::string routing = "OPC:DEVICE=" + std::to_string(device) + ";ADDRESS=" + std::to_string(address);
    return SharedValue(position_.at(routing));
  }

  // With the default arguments the item's own variable is V1 of device 1. An empty decoder leaves
  // Decoder null, so only the raw value is handled.
  static TOPCVariableIndexItem Item(const std::string& decoder, float raw, std::int32_t device = 1,
                                    std::int32_t tagAddress = 1) {
    TOPCVariableIndexItem item;
    item.ItemName = "Sim.Item";
    item.Prefix = "OPC";
    item.DeviceAddress = device;
    item.TagAddress = tagAddress;
    item.Value = raw;
    // TOPCTagItem is built from the XML text of one opctag.
    if (!decoder.empty()) item.Decoder = std::make_unique<common::TOPCTagItem>(decoder);
    return item;
  }

  // Every decode in these tests goes through the fixture's device list and its terminal_.
  void Decode(const TOPCVariableIndexItem& item) { server::DecodeTagValue(item, devices_, terminal_); }

  std::string Shared1() const { return driver_->Terminal1()->ReadText(); }

  std::map<std::string, std::int32_t> position_;
  server::TDeviceList devices_;
  server::TTerminalClass terminal_;
};

TEST_F(Decoding, WordBitStringWritesSixteenConsecutiveVariables) {
  // 0xA5C3 is 42435. Bit i goes to variable 10+i, for example bit 0 = 1 to V10 and bit 2 = 0 to
  // V12.
  Decode(Item("<opctag name=\"w\" type=\"word\" proc=\"bitstring\" hvaddress=\"10\"/>", 0xA5C3));
  for (std::int32_t i = 0; i < 16; ++i)
    EXPECT_EQ(Value(1, 10 + i), ((0xA5C3 >> i) & 1) ? 1.0f : 0.0f) << i;
  EXPECT_EQ(Value(1, 26), -1.0f);  // the seventeenth stays
  EXPECT_EQ(Value(1, 1), 42435.0f);  // the raw value to the item's own variable
  // No terminal owner is set, so decoding adds no lines.
  EXPECT_EQ(terminal_.Count(), 0);
}

// The item's own variable (the tag's hvaddress) holds the raw value
// whatever the expression and processing do; the tag's decoded value is
// never written there first, its other bits are.
TEST_F(Decoding, TheItemsOwnVariableHoldsTheRawValue) {
  const struct {
    const char* tag;
    float raw;
    std::int32_t own;
  } cases[] = {
      {R"(<opctag name="f" type="float" proc="value" hvaddress="30" expression="%value%*2"/>)", 1.5f, 30},
      {R"(<opctag name="q" type="float" proc="value" hvaddress="30" expression="10 / %VALUE%"/>)", 4.0f, 30},
      {R"(<opctag name="q" type="float" proc="value" hvaddress="30" expression="10 / %VALUE%"/>)", 0.0f, 30},
      {R"(<opctag name="w" type="word" proc="bitstring" hvaddress="10"/>)", 0xA5C2, 10},
  };
  for (const auto& c : cases) {
    // Here the tag address equals hvaddress, so the decoded value and the raw value aim at the
    // same variable, and the raw value must be the one left there.
    Decode(Item(c.tag, c.raw, 1, c.own));
    EXPECT_EQ(Value(1, c.own), c.raw) << c.tag << " " << c.raw;
  }
  EXPECT_EQ(Value(1, 11), 1.0f);  // bit 1 of the bit string
}

// "shortint" and "8s" both cut to a signed 8-bit value. For example, 200 becomes 200 - 256 = -56.
TEST_F(Decoding, ShortIntWrapsAsTheTypeCuts) {
  Decode(Item("<opctag name=\"s\" type=\"shortint\" proc=\"value\" hvaddress=\"30\"/>", 200.0f));
  EXPECT_EQ(Value(1, 30), -56.0f);
  // The expression gives 100+100 = 200 before the cut, while V1 still receives the raw 100.
  Decode(Item("<opctag name=\"s\" type=\"8s\" proc=\"value\" hvaddress=\"31\" expression=\"%VALUE%+100\"/>", 100.0f));
  EXPECT_EQ(Value(1, 31), -56.0f);
  EXPECT_EQ(Value(1, 1), 100.0f);
}

TEST_F(Decoding, EmptyProcessingWritesOnlyTheRawValue) {
  // With proc="empty", neither the 1/0 expression nor the subitem is evaluated, so no error line
  // appears and neither V30 nor V31 is written.
  Decode(Item("<opctag name=\"e\" type=\"byte\" proc=\"empty\" hvaddress=\"30\" expression=\"1/0\">"
              "<subitem name=\"s\" type=\"byte\" proc=\"value\" hvaddress=\"31\"/></opctag>",
              7.0f));
  EXPECT_EQ(Value(1, 30), -1.0f);
  EXPECT_EQ(Value(1, 31), -1.0f);
  EXPECT_EQ(Value(1, 1), 7.0f);
  EXPECT_EQ(terminal_.Count(), 0);
}

TEST_F(Decoding, PlaceholderInAnyCaseStandsForTheRawValue) {
  // The lower-case placeholder is replaced too: 1.5*2 = 3.
  Decode(Item("<opctag name=\"f\" type=\"float\" proc=\"value\" hvaddress=\"30\" expression=\"%value%*2\"/>", 1.5f));
  EXPECT_EQ(Value(1, 30), 3.0f);
}

TEST_F(Decoding, FractionalValuesReachFunctionsWhole) {
  // With "," as separator Round would get three arguments and fail.
  Decode(Item("<opctag name=\"f\" type=\"float\" proc=\"value\" hvaddress=\"30\" expression=\"Round(%VALUE%,1)\"/>", 2.46f));
  EXPECT_EQ(Value(1, 30), 2.5f);
  EXPECT_EQ(terminal_.Count(), 0);
  // The substitution gives "10--2.5", which evaluates to 12.5. This shows that a negative value is
  // inserted with its sign and a point.
  Decode(Item("<opctag name=\"f\" type=\"float\" proc=\"value\" hvaddress=\"31\" expression=\"10-%VALUE%\"/>", -2.5f));
  EXPECT_EQ(Value(1, 31), 12.5f);
}

TEST_F(Decoding, SubitemsTakeTheirOwnTypeAndAddressButTheTagsExpression) {
  // The expression is evaluated once, giving 2+0.5 = 2.5, and each element then casts that result
  // to its own type.
  Decode(Item("<opctag name=\"t\" type=\"byte\" proc=\"value\" hvaddress=\"30\" expression=\"%VALUE%+0.5\">"
              "<subitem name=\"a\" type=\"float\" proc=\"value\" hvaddress=\"31\"/>"
              "<subitem name=\"b\" type=\"byte\" proc=\"bitstring\" hvaddress=\"10\"/>"
              "<subitem name=\"c\" type=\"byte\" proc=\"value\" hvaddress=\"-1\"/>"
              "</opctag>",
              2.0f));
  EXPECT_EQ(Value(1, 30), 2.0f);   // 2.5 rounds to even
  EXPECT_EQ(Value(1, 31), 2.5f);
  // Subitem b rounds 2.5 to 2, which is binary 10, so bit 0 goes to V10 as 0 and bit 1 goes to V11
  // as 1.
  EXPECT_EQ(Value(1, 10), 0.0f);
  EXPECT_EQ(Value(1, 11), 1.0f);
  // V17 is bit 7, the last bit of a byte. Subitem c, at hvaddress -1, writes no variable at all.
  EXPECT_EQ(Value(1, 17), 0.0f);
  EXPECT_EQ(Value(1, 18), -1.0f);  // a byte has eight bits
}

TEST_F(Decoding, ARejectedExpressionCostsItsElementsOnly) {
  // Setting DeviceAddress 1 beforehand matches owner number 0, which is device address 1, so the
  // terminal keeps following device 1 without a clearing step.
  terminal_.DeviceAddress = 1;
  driver_->Terminal1()->SetOwnerId(0);
  // Division by zero rejects only the tag's element: V30 stays -1, while the raw 4 still reaches
  // V1.
  Decode(Item("<opctag name=\"d\" type=\"byte\" proc=\"value\" hvaddress=\"30\" expression=\"%VALUE%/0\"/>", 4.0f));
  EXPECT_EQ(Value(1, 30), -1.0f);
  EXPECT_EQ(Value(1, 1), 4.0f);
  const std::string error = "Decoding error(%VALUE%/0): " + std::string("TEvaluation:: Ошибка деления на ноль."_cp);
  ASSERT_EQ(terminal_.Count(), 2);
  EXPECT_EQ(terminal_[0], error);
  // After the error line comes the item line, which is the item name plus the raw value.
  EXPECT_EQ(terminal_[1], "Sim.Item 4");
  // The shared text joins the lines with CRLF, including after the last one.
  EXPECT_EQ(Shared1(), error + "\r\nSim.Item 4\r\n");
}

TEST_F(Decoding, NoIntegerCastOfValuesOutsideTheRange) {
  // The expression gives 3*1E30 = 3e30, which no integer cast accepts. The longint tag and the
  // float bit-string subitem are refused, while the plain float subitem takes the value.
  Decode(Item("<opctag name=\"big\" type=\"longint\" proc=\"value\" hvaddress=\"30\" expression=\"%VALUE%*1E30\">"
              "<subitem name=\"f\" type=\"float\" proc=\"value\" hvaddress=\"31\"/>"
              "<subitem name=\"b\" type=\"float\" proc=\"bitstring\" hvaddress=\"10\"/>"
              "</opctag>",
              3.0f));
  EXPECT_EQ(Value(1, 30), -1.0f);
  EXPECT_EQ(Value(1, 31), 3e30f);
  EXPECT_EQ(Value(1, 10), -1.0f);
  ASSERT_EQ(terminal_.Count(), 2);
  EXPECT_EQ(terminal_[0], "Decoding error(%VALUE%*1E30): Invalid floating point operation");
  // Each refused element adds its own error line, so two refusals give two identical lines.
  EXPECT_EQ(terminal_[1], terminal_[0]);
}

TEST_F(Decoding, ARawNaNIsNoInteger) {
  // With no expression, the text in the parentheses is empty. NaN cannot be cast to a byte, but
  // the raw NaN is still written to V1.
  Decode(Item("<opctag name=\"n\" type=\"byte\" proc=\"value\" hvaddress=\"30\"/>",
              std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(Value(1, 30), -1.0f);
  ASSERT_EQ(terminal_.Count(), 1);
  EXPECT_EQ(terminal_[0], "Decoding error(): Invalid floating point operation");
  EXPECT_TRUE(std::isnan(Value(1, 1)));
}

TEST_F(Decoding, AResultThatIsNoNumber) {
  // A string result cannot be converted to a double, so only the element fails and the variant
  // conversion message is logged.
  Decode(Item("<opctag name=\"s\" type=\"float\" proc=\"value\" hvaddress=\"30\" expression='\"abc\"'/>", 1.0f));
  EXPECT_EQ(Value(1, 30), -1.0f);
  ASSERT_EQ(terminal_.Count(), 1);
  EXPECT_EQ(terminal_[0],
            "Decoding error(\"abc\"): Could not convert variant of type (String) into type (Double)");
}

TEST_F(Decoding, AnExpressionWithoutValueCostsItsElement) {
  // "[x]" yields no value and no message, so the line ends right after the colon.
  Decode(Item("<opctag name=\"n\" type=\"float\" proc=\"value\" hvaddress=\"30\" expression=\"[x]\"/>", 1.0f));
  EXPECT_EQ(Value(1, 30), -1.0f);
  ASSERT_EQ(terminal_.Count(), 1);
  EXPECT_EQ(terminal_[0], "Decoding error([x]): ");
  EXPECT_EQ(Value(1, 1), 1.0f);
}

TEST_F(Decoding, BitsPastTheLargestAddressAreNotWritten) {
  // Bit 7 of 0x80 lands at 2147483640 + 7 = 2147483647. Bits 8..15 would need addresses above the
  // int32 maximum and are skipped instead of wrapping.
  Decode(Item("<opctag name=\"w\" type=\"word\" proc=\"bitstring\" hvaddress=\"2147483640\"/>", 0x80));
  EXPECT_EQ(Value(1, 2147483647), 1.0f);
}

TEST_F(Decoding, NoOwnVariableForTagAddressMinusOne) {
  // A tag address of -1 writes no own variable, so the variable whose address does not parse keeps
  // its -7.
  Decode(Item("", 5.0f, 1, -1));
  EXPECT_EQ(SharedValue(position_.at("OPC:DEVICE=1;ADDRESS=x")), -7.0f);
}

TEST_F(Decoding, NothingWithoutTheVariableIndex) {
  // With no variable index, Decode does nothing, even though both terminals would match device 1
  // (number 0), and even the raw value is not written.
  server::VariableIndex.reset();
  driver_->Terminal1()->SetOwnerId(0);
  server::SelectedDevice = 0;
  Decode(Item("<opctag name=\"d\" type=\"byte\" proc=\"value\" hvaddress=\"30\" expression=\"1/0\"/>", 4.0f));
  EXPECT_EQ(terminal_.Count(), 0);
  EXPECT_EQ(server::RequestTerminal.Count(), 0);
  EXPECT_EQ(Value(1, 1), -1.0f);
}

// ------------------------------------------------------------ terminals

TEST_F(Decoding, FollowedDeviceKeepsItsLastHundredLines) {
  // Owner 0 is device 1's number. The raw values are i/2, so i = 2..101 keep their lines, from
  // "Sim.Item 1" to "Sim.Item 50,5", printed with a comma.
  driver_->Terminal1()->SetOwnerId(0);
  for (int i = 1; i <= 101; ++i) Decode(Item("", static_cast<float>(i) / 2));
  ASSERT_EQ(terminal_.Count(), 100);
  EXPECT_EQ(terminal_[0], "Sim.Item 1");
  EXPECT_EQ(terminal_[99], "Sim.Item 50,5");
  const std::string text = Shared1();
  EXPECT_EQ(text.rfind("Sim.Item 1\r\n", 0), 0u);
  // "Sim.Item 50,5\r\n" is 15 characters, so this line ends the shared text.
  EXPECT_EQ(text.size() - text.rfind("Sim.Item 50,5\r\n"), 15u);
  // Following owner 0 sets DeviceAddress to that device's address, 1.
  EXPECT_EQ(terminal_.DeviceAddress, 1);
}

TEST_F(Decoding, ErrorLinesCountTowardTheHundred) {
  driver_->Terminal1()->SetOwnerId(0);
  // Each failed decode adds two lines, an error line and an item line, so 80 decodes make 160
  // lines, which are cut to 100.
  for (int i = 0; i < 80; ++i)
    Decode(Item("<opctag name=\"d\" type=\"byte\" proc=\"value\" hvaddress=\"30\" expression=\"1/0\"/>", 1.0f));
  EXPECT_EQ(terminal_.Count(), 100);
  const std::int32_t counter = driver_->Terminal1()->GetCounter();
  Decode(Item("", 2.0f));
  // The shared counter rises by one per published decode. The new line goes last and the oldest
  // line drops out.
  EXPECT_EQ(driver_->Terminal1()->GetCounter(), counter + 1);
  EXPECT_EQ(terminal_[99], "Sim.Item 2");
}

TEST_F(Decoding, OnlyTheOwnerDeviceFeedsSharedTerminalOne) {
  // None of these three decodes reaches terminal 1: the first has no owner, the second comes from
  // number 0 while the owner is 1, and the third comes from device address 3, which does not
  // exist.
  Decode(Item("", 1.0f));  // no owner
  driver_->Terminal1()->SetOwnerId(1);
  Decode(Item("", 2.0f));  // device 1 has number 0
  Decode(Item("", 3.0f, 3));  // no such device
  EXPECT_EQ(driver_->Terminal1()->GetCounter(), 0);
  EXPECT_EQ(terminal_.Count(), 0);
  // Device address 2 has number 1, the owner, so its line is published.
  Decode(Item("", 4.0f, 2));
  EXPECT_EQ(Shared1(), "Sim.Item 4\r\n");
}

TEST_F(Decoding, AChangeOfFollowedDeviceClearsTheLines) {
  driver_->Terminal1()->SetOwnerId(0);
  Decode(Item("", 1.0f));
  Decode(Item("", 2.0f));
  driver_->Terminal1()->SetOwnerId(1);
  // When the followed device changes, device 1's two earlier lines are discarded before device 2's
  // first line.
  Decode(Item("", 3.0f, 2));
  EXPECT_EQ(Shared1(), "Sim.Item 3\r\n");
  EXPECT_EQ(terminal_.DeviceAddress, 2);
}

TEST_F(Decoding, RequestTerminalFollowsTheSelectedDevice) {
  // SelectedDevice is compared with the device number, so 1 selects device address 2 and device
  // 1's decode adds nothing.
  server::SelectedDevice = 1;
  Decode(Item("", 1.0f));
  EXPECT_EQ(server::RequestTerminal.Count(), 0);
  // From 105 lines the request terminal keeps raws 5..104, independently of terminal_.
  for (int i = 0; i < 105; ++i) Decode(Item("", static_cast<float>(i), 2));
  ASSERT_EQ(server::RequestTerminal.Count(), 100);
  EXPECT_EQ(server::RequestTerminal[0], "Sim.Item 5");
  EXPECT_EQ(server::RequestTerminal[99], "Sim.Item 104");
  EXPECT_EQ(terminal_.Count(), 0);  // shared terminal 1 has no owner
}

TEST(TerminalText, KeepsTheNewestLinesThatFit) {
  platform::os::TStringList lines;
  // Each line is 998 characters plus CRLF, which is 1000 bytes.
  for (int i = 0; i < 100; ++i) lines.Add(std::string(998, static_cast<char>('a' + i % 26)));
  const std::string text = server::TerminalText(lines);
  // The 56 newest lines, 44..99, make 56000 bytes. A 57th would not fit, so kMaxTerminalText is at
  // least 56000 and below 57000.
  EXPECT_EQ(text.size(), 56u * 1000u);
  EXPECT_EQ(text.substr(text.size() - 1000), lines[99] + "\r\n");
  EXPECT_EQ(text.substr(0, 1000), lines[44] + "\r\n");
  // A single line longer than the limit is cut to its end, so the text still ends with "z\r\n".
  lines.Add(std::string(60000, 'z'));
  const std::string cut = server::TerminalText(lines);
  EXPECT_EQ(cut.size(), exchange::kMaxTerminalText);
  EXPECT_EQ(cut.substr(cut.size() - 3), "z\r\n");
  EXPECT_EQ(server::TerminalText(platform::os::TStringList()), "");
}

TEST(SubstituteValue, EveryPlaceholderWithAPoint) {
  EXPECT_EQ(server::SubstituteValue("%VALUE%+%value%*%Value%", 2.5f), "2.5+2.5*2.5");
  // The float is shown through its double value with 15 significant digits, which gives
  // 1.49999996210681E-5 rather than 1.5E-5.
  EXPECT_EQ(server::SubstituteValue("Max(%VALUE%,0)", 1.5e-5f), "Max(1.49999996210681E-5,0)");
  // Without a closing percent sign, "%VALUE" is not a placeholder and stays as it is.
  EXPECT_EQ(server::SubstituteValue("%VALUE", 1.0f), "%VALUE");
  // Two adjacent placeholders are both replaced: -1 and -1 give "-1-1".
  EXPECT_EQ(server::SubstituteValue("%VALUE%%VALUE%", -1.0f), "-1-1");
}

// ------------------------------------------------------------ casts

TCastValue Cast(const Variant& work, TOPCTagType type, bool bits = false) {
  // Cast fails the test, and shows CastWorkValue's error text, whenever the cast is refused.
  TCastValue out;
  std::string error;
  EXPECT_TRUE(server::CastWorkValue(work, type, bits, out, error)) << error;
  return out;
}

TEST(CastWorkValue, IntegerTypesRoundToEvenAndCut) {
  // Integer types round half to even: 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(Cast(Variant::Double(2.5), TOPCTagType::otByte).Value, 2.0f);
  EXPECT_EQ(Cast(Variant::Double(3.5), TOPCTagType::otByte).Value, 4.0f);
  // Results are cut to the type's width, not clamped. For example, 256 as a byte gives 0, 40000 as
  // an integer gives 40000 - 65536 = -25536, and -1 as a word gives 65535.
  EXPECT_EQ(Cast(Variant::Double(256), TOPCTagType::otByte).Value, 0.0f);
  EXPECT_EQ(Cast(Variant::Double(-1), TOPCTagType::otWord).Value, 65535.0f);
  EXPECT_EQ(Cast(Variant::Double(40000), TOPCTagType::otInteger).Value, -25536.0f);
  EXPECT_EQ(Cast(Variant::Double(2147483648.0), TOPCTagType::otLongInt).Value, -2147483648.0f);
  EXPECT_EQ(Cast(Variant::Double(-1), TOPCTagType::otLongWord).Value, 4294967295.0f);
  // -9.2e18 is still inside the int64 range. Because it is a multiple of 256, its low byte is 0.
  EXPECT_EQ(Cast(Variant::Double(-9.2e18), TOPCTagType::otByte).Value, 0.0f);
  // True converts to a value whose low byte is all ones, so the byte is 255.
  EXPECT_EQ(Cast(Variant::Boolean(true), TOPCTagType::otByte).Value, 255.0f);
  // With bits requested, Width follows the type: 32 for longword and 16 for integer.
  EXPECT_EQ(Cast(Variant::Double(1), TOPCTagType::otLongWord, true).Width, 32);
  EXPECT_EQ(Cast(Variant::Double(1), TOPCTagType::otInteger, true).Width, 16);
}

TEST(CastWorkValue, SingleAndUnknownKeepTheValue) {
  const TCastValue single = Cast(Variant::Double(2.75), TOPCTagType::otSingle, true);
  EXPECT_EQ(single.Value, 2.75f);
  // A single keeps 2.75 as its value, but its bit pattern comes from the rounded 3.
  EXPECT_EQ(single.Bits, 3);
  EXPECT_EQ(single.Width, 32);
  const TCastValue unknown = Cast(Variant::Double(-2.75), TOPCTagType::otUnknown, true);
  EXPECT_EQ(unknown.Value, -2.75f);
  // The unknown type keeps the value and uses a width of 8.
  EXPECT_EQ(unknown.Width, 8);
  EXPECT_EQ(Cast(Variant::Double(1e30), TOPCTagType::otSingle).Value, 1e30f);
}

TEST(CastWorkValue, Refusals) {
  TCastValue out;
  std::string error;
  const double inf = std::numeric_limits<double>::infinity();
  // Infinities, NaN and values outside int64 are refused. -9.3e18 lies below the int64 minimum,
  // while -9.2e18 above was accepted.
  for (double bad : {inf, -inf, std::nan(""), 9223372036854775808.0, -9.3e18}) {
    error.clear();
    EXPECT_FALSE(server::CastWorkValue(Variant::Double(bad), TOPCTagType::otLongWord, false, out, error)) << bad;
    EXPECT_EQ(error, "Invalid floating point operation");
    EXPECT_FALSE(server::CastWorkValue(Variant::Double(bad), TOPCTagType::otSingle, true, out, error)) << bad;
  }
  // 1e39 exceeds the largest float, so even a single without bits is refused, with the overflow
  // message.
  EXPECT_FALSE(server::CastWorkValue(Variant::Double(1e39), TOPCTagType::otSingle, false, out, error));
  EXPECT_EQ(error, "Floating point overflow");
  EXPECT_FALSE(server::CastWorkValue(Variant::String("x"), TOPCTagType::otByte, false, out, error));
  EXPECT_EQ(error, "Could not convert variant of type (String) into type (Double)");
}

// A data change longer than the stream's loop looks ahead, through both
// subscribers: every item's value reaches its variable, in the order of
// the variables' rows, and items of unknown handles among them are skipped;
// what a handling wrote is published also when an exception ends it.
using DataChangeOrder = server_test::ServerTest;

TEST_F(DataChangeOrder, EveryValueReachesItsVariableInTheOrderOfTheRows) {
  namespace pc = platform::com;
  constexpr std::int32_t kCount = 40;
  std::vector<TestVariable> variables;
  std::string tags;
  for (std::int32_t a = 1; a <= kCount; ++a) {
    // Variable a sits in row a-1, so rows 0..39 hold addresses 1..40.
    variables.push_back({a, "V" + std::to_string(a), "OPC:DEVICE=1;ADDRESS=" + std::to_string(a), -1.0f});
    tags += "   <opctag name=\"Tag." + std::to_string(a) + "\" type=\"float\" proc=\"value\" hvaddress=\"" +
            std::to_string(a) + "\"/>\r\n";
  }
  OpenSection(variables);
  BuildVariableIndex();
  LoadDescription("<OPC_Description>\r\n <device name=\"Long\">\r\n  <tagstlist>\r\n" + tags +
                  "  </tagstlist>\r\n </device>\r\n</OPC_Description>\r\n");
  server::TOPCVariableIndex items;  // by name descending: V9, V8, .., V40, V4, V39, ..
  // LoadDevice finds all 40 tags. items.At(h) is the item for handle h, and its DmlIndex is its
  // row.
  ASSERT_EQ(items.LoadDevice("Long", "OPC", 0, 1), kCount);
  server::TDeviceList devices;
  server::TTerminalClass terminal;
  std::vector<std::int32_t> rows;
  const server::TValueCallback decode = [&](const TOPCVariableIndexItem& item) {
    rows.push_back(item.DmlIndex);
    server::DecodeTagValue(item, devices, terminal);
  };

  // Every item once, the last handle first, an unknown handle after every
  // seventh; item h gets base + h.
  std::vector<pc::VariantValue> values;
  std::vector<pc::OpcStreamItem> stream;
  auto fill = [&](float base) {
    values.clear();
    // Reserving 80 slots keeps the values from moving while the stream entries are built from
    // values.back().
    values.reserve(kCount * 2);
    stream.clear();
    for (std::int32_t h = kCount - 1; h >= 0; --h) {
      values.emplace_back(base + static_cast<float>(h));
      stream.push_back({static_cast<pc::OPCHANDLE>(h), pc::OPC_QUALITY_GOOD, {}, values.back().Get()});
      // The handles h = 35, 28, …, 0 are each followed by an unknown handle 1000+h, six in all,
      // which the handlers must skip.
      if (h % 7 == 0) stream.push_back({static_cast<pc::OPCHANDLE>(1000 + h), pc::OPC_QUALITY_GOOD, {}, values.back().Get()});
    }
  };
  auto expect = [&](float base, const char* path) {
    std::vector<std::int32_t> ascending(kCount);
    for (std::int32_t r = 0; r < kCount; ++r) ascending[static_cast<std::size_t>(r)] = r;
    // Although handles arrive from 39 down to 0, rows must come out 0..39 in ascending order, so
    // both handlers sort by row.
    EXPECT_EQ(rows, ascending) << path;
    for (std::int32_t h = 0; h < kCount; ++h)
      EXPECT_EQ(SharedValue(items.At(h)->DmlIndex), base + static_cast<float>(h)) << path << " " << items.At(h)->ItemName;
    rows.clear();
  };

  fill(100.0f);
  pc::ComPtr<server::TOPCAdviseSink> sink(new server::TOPCAdviseSink(&items, decode));
  // The stream is written into an HGLOBAL. The format below must carry the OPC data format id for
  // OnDataChange to read it.
  pc::STGMEDIUM medium{pc::TYMED_HGLOBAL, pc::WriteOpcDataStream(0, 1, pc::S_OK, stream, false), nullptr};
  ASSERT_NE(medium.hGlobal, nullptr);
  pc::FORMATETC format{static_cast<pc::CLIPFORMAT>(server::OPCFormats().Data), nullptr, pc::DVASPECT_CONTENT, -1,
                       pc::TYMED_HGLOBAL};
  sink->OnDataChange(&format, &medium);
  pc::ReleaseStgMedium(&medium);
  // Detach comes before the second run, so this sink plays no part in it.
  sink->Detach();
  expect(100.0f, "stream");

  fill(200.0f);
  pc::ComPtr<server::TOPCDataCallback> callback(new server::TOPCDataCallback(&items, decode));
  std::vector<pc::OPCHANDLE> handles;
  std::vector<pc::VARIANT> arrayValues;
  std::vector<pc::WORD> qualities;
  for (const pc::OpcStreamItem& item : stream) {
    handles.push_back(item.hClient);
    arrayValues.push_back(item.value);
    qualities.push_back(item.wQuality);
  }
  // The same items are now sent as parallel arrays of handles, values and qualities, unknown
  // handles included.
  callback->OnDataChange(0, 1, pc::S_OK, pc::S_OK, static_cast<pc::DWORD>(handles.size()), handles.data(),
                         arrayValues.data(), qualities.data(), nullptr, nullptr);
  expect(200.0f, "arrays");

  // A handling that an exception ends publishes what it wrote.
  const std::int32_t published = driver_->DMLVariables()->ChangeCounter();
  // The replacement callback decodes rows 0 and 1 and then throws at row 2.
  callback->ValueCallback = [&](const TOPCVariableIndexItem& item) {
    if (item.DmlIndex == 2) throw std::runtime_error("decoding");
    decode(item);
  };
  // Adding 100 makes every value differ from the last run, so any write would be visible.
  for (pc::VARIANT& value : arrayValues) value.fltVal += 100.0f;
  EXPECT_THROW(callback->OnDataChange(0, 1, pc::S_OK, pc::S_OK, static_cast<pc::DWORD>(handles.size()),
                                      handles.data(), arrayValues.data(), qualities.data(), nullptr, nullptr),
               std::runtime_error);
  callback->Detach();
  EXPECT_EQ(rows, (std::vector<std::int32_t>{0, 1}));
  // Exactly one more publication follows the throw, so rows 0 and 1, which were written before it,
  // are published.
  EXPECT_EQ(driver_->DMLVariables()->ChangeCounter(), published + 1);
}

}  // namespace
