// The parts of kl_poll's plant outputs that need no broker and no network:
// the broker's URL, the credentials, the topics, the JSON messages, the queue
// while the broker is away, the register blocks and the options.
#include "broker_url.h"
#include "credentials.h"
#include "mqtt_topics.h"
#include "outgoing_queue.h"
#include "plant_options.h"
#include "reading_json.h"
#include "reconnect_backoff.h"
#include "register_blocks.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <fstream>

namespace {

TEST(BrokerUrl, SchemesHostsAndPorts)
{
    struct Case {
        const char* text;
        bool tls;
        const char* host;
        int port;
    } const good[] = {
        {"mqtt://broker", false, "broker", 1883},
        {"mqtt://broker:1884", false, "broker", 1884},
        {"mqtts://broker.plant.local", true, "broker.plant.local", 8883},
        {"mqtts://10.0.0.5:9883/", true, "10.0.0.5", 9883},
        {"mqtt://[::1]:1883", false, "::1", 1883},
        {"mqtt://[fe80::1]", false, "fe80::1", 1883},
    };
    for (const Case& c : good) {
        std::string error;
        const auto url = tools::parseBrokerUrl(c.text, error);
        ASSERT_TRUE(url) << c.text << ": " << error;
        EXPECT_EQ(url->tls, c.tls) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
    }
    for (const char* bad : {"broker:1883", "tcp://broker", "mqtt://", "mqtt://broker:", "mqtt://broker:0",
                            "mqtt://broker:65536", "mqtt://broker:12x", "mqtt://[::1", "mqtt://host/topic"}) {
        std::string error;
        EXPECT_FALSE(tools::parseBrokerUrl(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // A password in the URL would stand in the process list: refused, and
    // the message does not repeat it.
    std::string error;
    EXPECT_FALSE(tools::parseBrokerUrl("mqtt://user:hunter2@broker", error));
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
    EXPECT_NE(error.find("--mqtt-credentials"), std::string::npos) << error;
}

TEST(Credentials, FromAFileOrTheEnvironment)
{
    std::string error;
    const auto parsed = tools::parseCredentials("# plant\r\nusername=logger\r\n\r\npassword=a=b c\r\n", error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->username, "logger");
    EXPECT_EQ(parsed->password, "a=b c");

    EXPECT_FALSE(tools::parseCredentials("username=logger\nsecret-on-its-own\n", error));
    EXPECT_EQ(error.find("secret-on-its-own"), std::string::npos) << "the line is not repeated: " << error;
    EXPECT_FALSE(tools::parseCredentials("password=x\n", error));

    const auto environment = [](const char* name) -> std::optional<std::string> {
        if (std::strcmp(name, "KL_MQTT_USERNAME") == 0)
            return "env-user";
        if (std::strcmp(name, "KL_MQTT_PASSWORD") == 0)
            return "env-pass";
        return std::nullopt;
    };
    std::string warning;
    const auto fromEnvironment = tools::loadCredentials("", environment, error, warning);
    ASSERT_TRUE(fromEnvironment);
    EXPECT_EQ(fromEnvironment->username, "env-user");
    EXPECT_EQ(fromEnvironment->password, "env-pass");
    const auto nothing = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    const auto anonymous = tools::loadCredentials("", nothing, error, warning);
    ASSERT_TRUE(anonymous);
    EXPECT_TRUE(anonymous->username.empty());

    testing_support::TempDir dir;
    const std::string file = dir.file("credentials");
    std::ofstream(file) << "username=file-user\npassword=file-pass\n";
    ::chmod(file.c_str(), 0600);
    warning.clear();
    const auto fromFile = tools::loadCredentials(file, environment, error, warning);
    ASSERT_TRUE(fromFile) << error;
    EXPECT_EQ(fromFile->username, "file-user") << "a file given wins over the environment";
    EXPECT_TRUE(warning.empty()) << warning;
    ::chmod(file.c_str(), 0644);
    EXPECT_TRUE(tools::loadCredentials(file, environment, error, warning));
    EXPECT_NE(warning.find("chmod 600"), std::string::npos) << warning;
    EXPECT_FALSE(tools::loadCredentials(dir.file("missing"), environment, error, warning));
}

TEST(MqttTopics, LevelsMadeOfNamesAndTheTopicsOfADevice)
{
    EXPECT_EQ(tools::defaultTopicPrefix("plant-a", "COM1"), "kl/plant-a/COM1");
    EXPECT_EQ(tools::defaultTopicPrefix("host", "\\\\.\\COM3"), "kl/host/\\\\.\\COM3");
    EXPECT_EQ(tools::defaultTopicPrefix("a/b", "#+"), "kl/a_b/__");
    EXPECT_EQ(tools::defaultTopicPrefix("", "COM1"), "kl/_/COM1");
    EXPECT_EQ(tools::deviceTopic("kl/h/COM1", 7), "kl/h/COM1/7");
    EXPECT_EQ(tools::deviceStatusTopic("kl/h/COM1", 7), "kl/h/COM1/7/status");
    EXPECT_EQ(tools::loggerStatusTopic("kl/h/COM1"), "kl/h/COM1/status");
    EXPECT_TRUE(tools::validTopicPrefix("plant/line1"));
    for (const char* bad : {"", "plant/", "plant/+", "plant/#"})
        EXPECT_FALSE(tools::validTopicPrefix(bad)) << bad;
}

class ReadingJson : public ::testing::Test {
protected:
    void SetUp() override { tzset(); }
    void TearDown() override { tzset(); }

    // 2024-03-05 06:07:02.250 UTC.
    std::chrono::system_clock::time_point moment() const
    {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(1709618822250LL));
    }

    testing_support::ScopedEnv zone{"TZ", "Europe/Moscow"};
};

TEST_F(ReadingJson, TimeInIsoWithMillisecondsAndZone)
{
    EXPECT_EQ(tools::isoLocalTime(moment()), "2024-03-05T09:07:02.250+03:00");
    testing_support::ScopedEnv west("TZ", "America/St_Johns");
    tzset();
    EXPECT_EQ(tools::isoLocalTime(moment()), "2024-03-05T02:37:02.250-03:30");
}

TEST_F(ReadingJson, AReadingWithTheDevicesSerialNumberAndType)
{
    v2DeviceInfo device{};
    device.type = 3;
    std::strcpy(device.serial, "2417");
    tools::PollReading reading;
    const unsigned short words[5] = {812, 815, 790, 830, 40000};
    std::copy(words, words + 5, reading.measurement.words);
    reading.measurement.temperatureWord = 2;
    reading.emissivity = 95;
    EXPECT_EQ(tools::readingJson(4, reading, device, moment()),
              "{\"time\":\"2024-03-05T09:07:02.250+03:00\",\"address\":4,\"temperature\":790,\"emissivity\":0.95,"
              "\"quantum\":40000,\"mode\":2,\"serial\":\"2417\",\"type\":\"Калентир-B3 (КЛ-B3)\",\"typeCode\":3}");

    // A ratio device's word in thousandths; a serial number of odd bytes
    // stays valid JSON.
    device.type = 131;
    std::memcpy(device.serial, "\"\\\x01\xE9", 5);
    reading.emissivity = 1150;
    const std::string json = tools::readingJson(1, reading, device, moment());
    EXPECT_NE(json.find("\"emissivity\":1.150,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"serial\":\"\\\"\\\\\\u0001\\u00e9\""), std::string::npos) << json;
}

TEST_F(ReadingJson, StatesOnlineOrOfflineWithTheReason)
{
    const std::string time = ",\"time\":\"2024-03-05T09:07:02.250+03:00\"}";
    EXPECT_EQ(tools::stateJson(tools::DeviceState::Online, moment()), "{\"state\":\"online\"" + time);
    EXPECT_EQ(tools::stateJson(tools::DeviceState::PortLost, moment()),
              "{\"state\":\"offline\",\"reason\":\"port lost\"" + time);
    EXPECT_EQ(tools::stateJson(tools::DeviceState::Silent, moment()),
              "{\"state\":\"offline\",\"reason\":\"device silent\"" + time);
    EXPECT_EQ(tools::offlineJson(tools::OfflineReason::LoggerLost, moment()),
              "{\"state\":\"offline\",\"reason\":\"logger lost\"" + time);
}

std::vector<std::string> drain(tools::OutgoingQueue& queue)
{
    std::vector<std::string> payloads;
    while (!queue.empty()) {
        payloads.push_back(queue.front().payload);
        queue.pop();
    }
    return payloads;
}

TEST(OutgoingQueue, BeyondTheBoundTheOldestReadingGoesAndStatusesStay)
{
    tools::OutgoingQueue queue(3);
    queue.push({"d/1/status", "online", true});
    for (const char* r : {"r1", "r2", "r3"})
        queue.push({"d/1", r, false});
    EXPECT_EQ(queue.dropped(), 0);
    queue.push({"d/1", "r4", false});
    queue.push({"d/1/status", "offline", true});
    queue.push({"d/1", "r5", false});
    EXPECT_EQ(queue.dropped(), 2);
    EXPECT_EQ(queue.readings(), 3u);
    // The status is the current one, after the readings taken before it.
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"r3", "r4", "offline", "r5"}));
    EXPECT_EQ(queue.readings(), 0u);
    queue.push({"d/1", "r6", false});
    EXPECT_EQ(drain(queue), std::vector<std::string>{"r6"});
    EXPECT_EQ(queue.dropped(), 2);
}

TEST(ReconnectBackoff, DoublesUpToHalfAMinuteAndStartsAgainOnceConnected)
{
    tools::ReconnectBackoff backoff;
    std::vector<std::uint32_t> waits;
    for (int i = 0; i < 9; ++i)
        waits.push_back(backoff.nextWaitMs());
    EXPECT_EQ(waits, (std::vector<std::uint32_t>{500, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
    backoff.connected();
    EXPECT_EQ(backoff.nextWaitMs(), 500u);
    EXPECT_EQ(backoff.nextWaitMs(), 1000u);
}

TEST(RegisterBlocks, EachDeviceAtItsDocumentedRegisters)
{
    tools::RegisterBlocks blocks;
    std::vector<std::uint16_t> registers(tools::RegisterBlocks::kRegisters, 0xAAAA);
    const auto now = std::chrono::steady_clock::now();
    v2DeviceInfo device{};
    device.type = 131;
    blocks.identified(2, device);
    blocks.stateChanged(2, tools::DeviceState::Online);
    blocks.fill(registers.data(), now);
    EXPECT_EQ(registers[0], 0) << "what no device fills reads 0";
    const std::uint16_t* block = &registers[32];
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[5], 131);
    EXPECT_EQ(block[6], 0xFFFF) << "no reading yet";
    EXPECT_EQ(block[7], 0xFFFF);

    tools::PollReading reading;
    const unsigned short words[5] = {1200, 1210, 1190, 1230, 51000};
    std::copy(words, words + 5, reading.measurement.words);
    reading.measurement.temperatureWord = 3;
    reading.emissivity = 1050;
    blocks.reading(2, reading, std::chrono::system_clock::now());
    kc::LinkCounts counts;
    counts.readings = 70000;
    counts.givenUp = 2;
    counts.corrupt = 3;
    counts.noReply = 5000000000LL;
    blocks.countsChanged(2, counts);
    blocks.stateChanged(2, tools::DeviceState::Silent);
    blocks.fill(registers.data(), std::chrono::steady_clock::now() + std::chrono::milliseconds(70000));
    EXPECT_EQ(block[0], 3);
    EXPECT_EQ(block[1], 1230) << "the word of mode 3";
    EXPECT_EQ(block[2], 1050);
    EXPECT_EQ(block[3], 51000);
    EXPECT_EQ(block[4], 3);
    const std::uint32_t age = (std::uint32_t{block[6]} << 16) | block[7];
    EXPECT_GE(age, 70000u);
    EXPECT_LT(age, 80000u);
    EXPECT_EQ(block[8], 1);
    EXPECT_EQ(block[9], 70000 - 65536);
    EXPECT_EQ(block[11], 2);
    EXPECT_EQ(block[13], 3);
    EXPECT_EQ(block[14], 0xFFFF) << "a count beyond 32 bits stays at the top";
    EXPECT_EQ(block[15], 0xFFFF);

    blocks.stateChanged(255, tools::DeviceState::PortLost);
    blocks.fill(registers.data(), now);
    EXPECT_EQ(registers[255 * 16], 2) << "the last address's block fits";
}

TEST(PlantOptions, TakenOutOfTheCommandLine)
{
    std::vector<std::string> args = {"COM2", "--mqtt", "mqtts://b:8884", "--period", "20", "--mqtt-ca", "ca.pem",
                                     "--mqtt-topic", "plant/line1", "--mqtt-qos", "2", "--mqtt-buffer", "50",
                                     "--modbus-tcp", "0.0.0.0:1502"};
    tools::PlantOptions options;
    std::string error;
    ASSERT_TRUE(tools::takePlantOptions(args, options, error)) << error;
    EXPECT_EQ(args, (std::vector<std::string>{"COM2", "--period", "20"}));
    ASSERT_TRUE(options.mqtt);
    EXPECT_TRUE(options.mqtt->tls);
    EXPECT_EQ(options.mqtt->port, 8884);
    EXPECT_EQ(options.mqttCaFile, "ca.pem");
    EXPECT_EQ(options.topicPrefix, "plant/line1");
    EXPECT_EQ(options.qos, 2);
    EXPECT_EQ(options.bound, 50);
    EXPECT_TRUE(options.modbusTcp);
    EXPECT_EQ(options.modbusHost, "0.0.0.0");
    EXPECT_EQ(options.modbusPort, 1502);

    tools::PlantOptions local;
    std::vector<std::string> portOnly = {"--modbus-tcp", "5020"};
    ASSERT_TRUE(tools::takePlantOptions(portOnly, local, error));
    EXPECT_EQ(local.modbusHost, "127.0.0.1") << "bound to the loopback unless a host is given";
    EXPECT_EQ(local.modbusPort, 5020);

    const std::vector<std::vector<std::string>> bad = {
        {"--mqtt"},
        {"--mqtt", "broker"},
        {"--mqtt-credentials", "f"},
        {"--mqtt", "mqtt://b", "--mqtt-ca", "ca.pem"},
        {"--mqtt", "mqtt://b", "--mqtt-qos", "3"},
        {"--mqtt", "mqtt://b", "--mqtt-buffer", "0"},
        {"--mqtt", "mqtt://b", "--mqtt-topic", "a/#"},
        {"--modbus-tcp", "65536"},
        {"--modbus-tcp", ":502"},
        {"--modbus-tcp", "host:"},
    };
    for (auto args : bad) {
        tools::PlantOptions o;
        EXPECT_FALSE(tools::takePlantOptions(args, o, error)) << args.back();
    }
}

}  // namespace
