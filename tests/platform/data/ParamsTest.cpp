// Parameter lists: typed values, lookup by name, copying values between lists.
#include "platform/data/Params.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/core/AnsiText.h"
#include "platform/data/DatabaseError.h"

// A parameter takes its type from the setter used on it, and the list finds parameters by name
// without regard to case. The first test sends one parameter through a series of setters and
// checks type and text after each; the second looks parameters up and copies values between lists.
// CreateParam returns a reference to the new entry, so it can be filled at once.
TEST(Params, SettersTypeTheParameter) {
    TParams params;
    TParam& p = params.CreateParam(ftUnknown, "P", ptInput);
    EXPECT_TRUE(p.IsNull());
    EXPECT_FALSE(p.Bound());
    // All cases run on the same parameter, so each setter must replace the type left by the one
    // before.
    struct Case {
        std::function<void(TParam&)> set;
        TFieldType type;
        // The text has a decimal comma and puts the day first. A raw currency unit is a
        // ten-thousandth, so 15 gives 0,0015.
        std::string text;
    } cases[] = {
        {[](TParam& q) { q.SetAsString("abc"); }, ftString, "abc"},
        {[](TParam& q) { q.SetAsInteger(-5); }, ftInteger, "-5"},
        {[](TParam& q) { q.SetAsLargeInt(std::int64_t{1} << 40); }, ftLargeint, "1099511627776"},
        {[](TParam& q) { q.SetAsFloat(2.5); }, ftFloat, "2,5"},
        {[](TParam& q) { q.SetAsCurrency(Currency::FromRaw(15)); }, ftCurrency, "0,0015"},
        {[](TParam& q) { q.SetAsDate(EncodeDate(2005, 1, 2)); }, ftDate, "02.01.2005"},
        {[](TParam& q) { q.SetAsBoolean(true); }, ftBoolean, "True"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        c.set(p);
        EXPECT_EQ(p.DataType(), c.type);
        EXPECT_EQ(p.AsString(), c.text);
        EXPECT_TRUE(p.Bound());
    }
    p.Clear();
    EXPECT_TRUE(p.IsNull());
    EXPECT_EQ(p.DataType(), ftBoolean) << "clearing keeps the type";
    // A null parameter reads as 0 rather than raising an error.
    EXPECT_EQ(p.AsInteger(), 0);
    TParam& untyped = params.CreateParam(ftUnknown, "Q", ptInputOutput);
    untyped.SetValue(Variant(static_cast<long long>(7)));
    EXPECT_EQ(untyped.DataType(), ftLargeint) << "an untyped parameter takes the value's kind";
    EXPECT_EQ(untyped.ParamType(), ptInputOutput);
}

TEST(Params, FindByNameAndCopyValues) {
    TParams target;
    target.CreateParam(ftString, Utf8ToAnsi("Дата"), ptInput);
    target.CreateParam(ftInteger, "Port", ptInput);
    // FindParam answers a miss with null, ParamByName with an error.
    EXPECT_EQ(target.FindParam(Utf8ToAnsi("ДАТА")), target[0]);
    EXPECT_EQ(target.FindParam("absent"), nullptr);
    try {
        target.ParamByName("absent");
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Parameter 'absent' not found");
    }
    TParams source;
    source.CreateParam(ftInteger, "PORT", ptInput).SetAsInteger(8080);
    source.CreateParam(ftString, "OTHER", ptInput).SetAsString("skipped");
    // Values go over by name: PORT fills Port with 8080, OTHER finds no partner and is skipped.
    target.AssignValues(source);
    EXPECT_EQ(target.ParamByName("port")->AsInteger(), 8080);
    EXPECT_EQ(target.Count(), 2) << "names without a match are not added";
    TParams copy;
    // Assign, by contrast, takes over the whole list with names and values, including OTHER.
    copy.Assign(source);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy[1]->Name(), "OTHER");
    EXPECT_EQ(copy[1]->AsString(), "skipped");
    copy.RemoveParam(copy[0]);
    EXPECT_EQ(copy.Count(), 1);
}
