#include "KeyedCollection.h"

#include <gtest/gtest.h>

using namespace plankora;

namespace {

using Numbers = KeyedCollection<int>;

std::shared_ptr<int> number(int n) { return std::make_shared<int>(n); }

QString key(int n) { return QStringLiteral("LE%1").arg(n); }

// Every key finds its own member, in any letter case, and no other key
// finds one.
void expectFindsEach(const Numbers& c, const std::vector<int>& members) {
    ASSERT_EQ(c.Count(), static_cast<int>(members.size()));
    for (size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(members[i]);
        EXPECT_EQ(*c.itemAt(static_cast<int>(i)), members[i]);
        EXPECT_EQ(*c.Item(key(members[i])), members[i]);
        EXPECT_EQ(*c.find(key(members[i]).toLower()), members[i]);
    }
    EXPECT_EQ(c.find(key(-1)), nullptr);
    EXPECT_FALSE(c.contains(QString()));
}

// A small collection walks its members, a large one keeps an index: both
// find the same.
TEST(KeyedCollection, FindsMembersByKeyWithoutRegardToLetterCaseSmallOrLarge) {
    for (const int size : {3, 40}) {
        SCOPED_TRACE(size);
        Numbers c;
        std::vector<int> members;
        for (int n = 1; n <= size; ++n) {
            c.addMember(number(n), key(n));
            members.push_back(n);
        }
        expectFindsEach(c, members);
        EXPECT_THROW(c.Item(key(size + 1)), RuntimeError);
        // A member without a key is kept in its place and found by position only.
        c.addMember(number(0));
        ASSERT_EQ(c.Count(), size + 1);
        EXPECT_EQ(*c.itemAt(size), 0);
        EXPECT_THROW(c.addMember(number(99), key(2).toLower()), RuntimeError);
        EXPECT_EQ(c.Count(), size + 1);
    }
}

// Growing past the size that keeps an index, and shrinking below it again,
// keeps every key finding its member.
TEST(KeyedCollection, InsertsAndRemovalsAcrossTheIndexedSizeKeepKeysRight) {
    Numbers c;
    std::vector<int> members;
    for (int n = 1; n <= 10; ++n) {
        c.addMember(number(n), key(n));
        members.push_back(n);
    }
    for (int n = 11; n <= 30; ++n) {
        c.insertMember(0, number(n), key(n));
        members.insert(members.begin(), n);
    }
    expectFindsEach(c, members);
    while (c.Count() > 5) {
        c.removeKey(key(members[1]));
        members.erase(members.begin() + 1);
        c.removeAt(c.Count() - 1);
        members.pop_back();
    }
    expectFindsEach(c, members);
    for (int n = 31; n <= 50; ++n) {
        c.addMember(number(n), key(n));
        members.push_back(n);
    }
    expectFindsEach(c, members);
    c.clear();
    expectFindsEach(c, {});
}

}  // namespace
