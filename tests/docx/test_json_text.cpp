// The streamed JSON text must read byte for byte as jsoncpp's default writer writes the same value:
// results written before and after stay comparable.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <limits>
#include <random>

#include "Docx/JsonText.h"

namespace {

std::string TreeText(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  return Json::writeString(b, v);
}

// The same value streamed; members come in the tree's (byte) order.
void Stream(JsonText& j, const Json::Value& v) {
  switch (v.type()) {
    case Json::nullValue: j.Null(); break;
    case Json::intValue: j.Int(v.asInt64()); break;
    case Json::uintValue: j.UInt(v.asUInt64()); break;
    case Json::realValue: j.Double(v.asDouble()); break;
    case Json::stringValue: {
      const char *b = nullptr, *e = nullptr;
      v.getString(&b, &e);
      j.String(b, (size_t)(e - b));
      break;
    }
    case Json::booleanValue: FAIL() << "not written by the results"; break;
    case Json::arrayValue:
      j.BeginArray();
      for (const Json::Value& c : v) Stream(j, c);
      j.EndArray();
      break;
    case Json::objectValue:
      j.BeginObject();
      for (auto it = v.begin(); it != v.end(); ++it) {
        j.Key(it.name().c_str());
        Stream(j, *it);
      }
      j.EndObject();
      break;
  }
}

std::string StreamText(const Json::Value& v) {
  JsonText j;
  Stream(j, v);
  return j.Text();
}

TEST(JsonText, StringsAsJsoncppQuotesThem) {
  const std::string kCases[] = {
      "",
      "plain ascii / slash",
      "quote \" backslash \\ controls \b\f\n\r\t \x01\x1f del \x7f",
      std::string("nul \0 inside", 12),
      "宋体 第1章 绪论",
      "emoji \xF0\x9F\x98\x80 and \xE2\x82\xAC",
      "lone continuation \x80 and \xBF",
      "two-byte lead without tail \xC3",
      "three-byte lead cut \xE4\xB8",
      "four-byte lead cut \xF0\x9F\x98",
      "surrogate encoded \xED\xA0\x80 overlong \xC0\x80 \xE0\x80\x80 \xF0\x80\x80\x80",
      "bytes above F7 \xF8\x88\x80\x80\x80 \xFF",
      "continuation as lead with a byte after \xA0\xA0 tail",
  };
  for (const std::string& s : kCases) {
    Json::Value v(Json::objectValue);
    v[s.find('\0') == std::string::npos ? s : "key"] = s;  // keys are names of the writers'
    EXPECT_EQ(StreamText(v), TreeText(v)) << s;
    EXPECT_EQ(StreamText(Json::Value(s)), TreeText(Json::Value(s))) << s;
  }
}

TEST(JsonText, NumbersAsJsoncppWritesThem) {
  const double kReals[] = {0.0, -0.0, 1.0, 100.0, 97.5, (double)0.1f, (double)0.5f, 1e300, -1e-7, 123456789012345678.0,
                           std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  for (double d : kReals) EXPECT_EQ(StreamText(Json::Value(d)), TreeText(Json::Value(d))) << d;
  const Json::Int64 kInts[] = {0, -1, 42, std::numeric_limits<Json::Int64>::min(), std::numeric_limits<Json::Int64>::max()};
  for (Json::Int64 n : kInts) EXPECT_EQ(StreamText(Json::Value(n)), TreeText(Json::Value(n)));
  EXPECT_EQ(StreamText(Json::Value(std::numeric_limits<Json::UInt64>::max())),
            TreeText(Json::Value(std::numeric_limits<Json::UInt64>::max())));
}

// Empty and nested containers in every position: as a member, as an element, at the top.
TEST(JsonText, LayoutOfNestedAndEmptyContainers) {
  Json::Value root(Json::objectValue);
  root["empty_array"] = Json::Value(Json::arrayValue);
  root["empty_object"] = Json::Value(Json::objectValue);
  root["null"] = Json::Value();
  Json::Value& list = root["list"];
  list.append(1);
  list.append(Json::Value(Json::arrayValue));
  list.append(Json::Value(Json::objectValue));
  list.append(Json::Value());
  Json::Value inner(Json::arrayValue);
  inner.append("a");
  inner.append(Json::Value(Json::arrayValue));
  list.append(inner);
  list[5]["k"]["deeper"].append(2.5);
  const Json::Value kTops[] = {root, Json::Value(Json::arrayValue), Json::Value(Json::objectValue), Json::Value(), list};
  for (const Json::Value& v : kTops) EXPECT_EQ(StreamText(v), TreeText(v)) << TreeText(v);
}

// Random trees of the shapes the results have, with awkward strings and numbers among them.
Json::Value RandomValue(std::mt19937& rng, int nDepth) {
  const char* const kStrings[] = {"", "x", "第2章 需求分析", "a\"b\\c", "\t . 9", "\xF0\x9F\x98\x80", "\x80\xC3", "00008628"};
  int nKind = (int)(rng() % (nDepth > 3 ? 5 : 7));
  switch (nKind) {
    case 0: return Json::Value();
    case 1: return Json::Value((Json::Int64)((int64_t)rng() - (int64_t)(rng() >> 1)));
    case 2: return Json::Value((Json::UInt64)rng());
    case 3: return Json::Value((double)(float)((double)rng() / 997.0));
    case 4: return Json::Value(kStrings[rng() % 8]);
    case 5: {
      Json::Value v(Json::arrayValue);
      for (int n = (int)(rng() % 4); n-- > 0;) v.append(RandomValue(rng, nDepth + 1));
      return v;
    }
    default: {
      Json::Value v(Json::objectValue);
      for (int n = (int)(rng() % 5); n-- > 0;) v[kStrings[rng() % 8] + std::to_string(rng() % 3)] = RandomValue(rng, nDepth + 1);
      return v;
    }
  }
}

TEST(JsonText, RandomTreesReadAsTheTreeWriterWritesThem) {
  std::mt19937 rng(20261226);
  for (int i = 0; i < 300; ++i) {
    Json::Value v = RandomValue(rng, 0);
    ASSERT_EQ(StreamText(v), TreeText(v)) << "tree " << i;
  }
}

}  // namespace
