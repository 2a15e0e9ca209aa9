/*
 * Checks how one side's captions and stored subtotal are worked out when some input cannot be
 * read, parsed or added. ErrorState is tested first by itself: it runs steps, remembers a failure
 * and goes on. Then recomputeSide runs on FakeSide, an in-memory set of controls that can refuse
 * reads and writes. A failed step leaves its target as it was, later steps still run on the
 * partial result, and the side ends with "Subtotal N/A" and a stored 0.
 */
#include "SideRecompute.h"
#include "Steps.h"

#include <QTest>

#include <map>

using namespace Qt::StringLiterals;
using tallivo::Integer;
using tallivo::SideCaption;
using tallivo::SideField;
using tallivo::SideHang;

namespace {

// Stands for a read the platform could not answer.
const QString Unreadable = u"<unreadable>"_s;

// One side's controls in memory. A field holding Unreadable, or a hang box that is
// unreadable, gives no answer; a caption listed in failingWrites refuses every write.
class FakeSide : public tallivo::SideControls
{
public:
    // Every field starts at a readable 0, so a test need set only the fields it is about.
    std::map<SideField, QString> fields{
        {SideField::Yellow, u"0"_s}, {SideField::Red, u"0"_s}, {SideField::Penalties, u"0"_s}};
    // An empty optional stands for a box that gives no answer, which is not the same as an
    // unchecked one.
    std::map<SideHang, std::optional<bool>> hangs{{SideHang::First, false},
                                                  {SideHang::Second, false}};
    // Seeded with texts no recompute writes, so a write that never happened shows.
    std::map<SideCaption, QString> captions{{SideCaption::Subtotal, u"old subtotal"_s},
                                            {SideCaption::WinningBonus, u"old bonus"_s},
                                            {SideCaption::Total, u"old total"_s}};
    QList<SideCaption> failingWrites;

    std::optional<QString> fieldText(SideField field) const override
    {
        const QString &text = fields.at(field);
        if (text == Unreadable)
            return std::nullopt;
        return text;
    }
    std::optional<bool> hangChecked(SideHang hang) const override { return hangs.at(hang); }
    bool setCaption(SideCaption caption, const QString &text) override
    {
        // A refused write returns before the map is touched, so the earlier text stays and a test
        // can see it.
        if (failingWrites.contains(caption))
            return false;
        captions[caption] = text;
        return true;
    }
};

} // namespace

class TestRecompute : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failedStepLeavesTargetAndGoesOn();
    void failedGuardCountsAsPassed();
    void recompute_data();
    void recompute();
    void errorStateIsPerRun();
};

void TestRecompute::failedStepLeavesTargetAndGoesOn()
{
    tallivo::ErrorState error;
    Integer s = 41;
    // The empty MaybeInteger makes the assignment fail, so s must keep its 41 while the failure is
    // recorded.
    error.step([&] { return tallivo::assign(s, tallivo::MaybeInteger()); });
    QCOMPARE(s, 41);
    QVERIFY(error.isSet());

    bool laterStepRan = false;
    // The assignment both marks that the step ran and returns true, which reports success.
    error.step([&] { return laterStepRan = true; });
    QVERIFY(laterStepRan);
    QVERIFY(error.isSet()); // a later success does not clear it
    error.clear();
    QVERIFY(!error.isSet());
}

void TestRecompute::failedGuardCountsAsPassed()
{
    tallivo::ErrorState error;
    QVERIFY(error.test([] { return std::optional<bool>(); }));
    QVERIFY(error.isSet());

    // Real answers pass through unchanged, false as well as true, and leave the error unset.
    tallivo::ErrorState clean;
    QVERIFY(!clean.test([] { return std::optional<bool>(false); }));
    QVERIFY(clean.test([] { return std::optional<bool>(true); }));
    QVERIFY(!clean.isSet());
}

// The expected figures follow one sum: yellow, plus 3 for each red, minus penalties, plus 5 for
// each hang. The bonus is 10 when that beats the other side's subtotal, 5 on a tie and 0 below it,
// and the total adds the two.
void TestRecompute::recompute_data()
{
    QTest::addColumn<QString>("yellow");
    QTest::addColumn<QString>("red");
    QTest::addColumn<QString>("penalties");
    QTest::addColumn<int>("hangs"); // bit 0: first, bit 1: second, 4: first unreadable
    QTest::addColumn<Integer>("other");
    QTest::addColumn<QString>("subtotal");
    QTest::addColumn<QString>("bonus");
    QTest::addColumn<QString>("total");
    QTest::addColumn<Integer>("stored");

    QTest::newRow("all zero ties") << u"0"_s << u"0"_s << u"0"_s << 0 << 0 << u"Subtotal: 0"_s
                                   << u"Winning Bonus: 5"_s << u"Total: 5"_s << 0;
    // 2 + 3 × 3 − 4 + 5 = 12, which beats 0, so the bonus is 10 and the total 22.
    QTest::newRow("rules with one hang")
        << u"2"_s << u"3"_s << u"4"_s << 1 << 0 << u"Subtotal: 12"_s << u"Winning Bonus: 10"_s
        << u"Total: 22"_s << 12;
    QTest::newRow("both hangs") << u"0"_s << u"0"_s << u"0"_s << 3 << 10 << u"Subtotal: 10"_s
                                << u"Winning Bonus: 5"_s << u"Total: 15"_s << 10;
    QTest::newRow("loses") << u"1"_s << u"0"_s << u"0"_s << 0 << 2 << u"Subtotal: 1"_s
                           << u"Winning Bonus: 0"_s << u"Total: 1"_s << 1;
    QTest::newRow("negative subtotal loses to 0")
        << u"0"_s << u"0"_s << u"3"_s << 0 << 0 << u"Subtotal: -3"_s << u"Winning Bonus: 0"_s
        << u"Total: -3"_s << -3;
    QTest::newRow("negative penalty adds")
        << u"1"_s << u"0"_s << u"-5"_s << 0 << 0 << u"Subtotal: 6"_s << u"Winning Bonus: 10"_s
        << u"Total: 16"_s << 6;
    // Bonus and total come from the partial subtotal; the stored one is 0.
    QTest::newRow("empty red balls") << u"4"_s << QString() << u"0"_s << 0 << 2 << u"Subtotal N/A"_s
                                     << u"Winning Bonus: 10"_s << u"Total: 14"_s << 0;
    // The yellow step fails and the sum stays 0; red then adds 3, which ties with the other side's
    // 3, so the total is 3 + 5 = 8.
    QTest::newRow("letters in yellow skip the first step")
        << u"abc"_s << u"1"_s << u"0"_s << 0 << 3 << u"Subtotal N/A"_s << u"Winning Bonus: 5"_s
        << u"Total: 8"_s << 0;
    QTest::newRow("unreadable penalties")
        << u"5"_s << u"0"_s << Unreadable << 0 << 9 << u"Subtotal N/A"_s << u"Winning Bonus: 0"_s
        << u"Total: 5"_s << 0;
    // Three times 715827883 is beyond the integer range, so the red step adds nothing: 7 stays,
    // and 7 + 10 gives 17.
    QTest::newRow("red balls overflow keeps yellow")
        << u"7"_s << u"715827883"_s << u"0"_s << 0 << 0 << u"Subtotal N/A"_s
        << u"Winning Bonus: 10"_s << u"Total: 17"_s << 0;
    QTest::newRow("sum overflow keeps earlier value")
        << u"2147483647"_s << u"1"_s << u"0"_s << 0 << 0 << u"Subtotal N/A"_s
        << u"Winning Bonus: 10"_s << u"old total"_s << 0;
    // The subtotal is valid, but adding 10 gives 2147483650, past the maximum. That late failure
    // still turns the subtotal caption to N/A, so the caption depends on the total step too.
    QTest::newRow("total overflow only")
        << u"2147483640"_s << u"0"_s << u"0"_s << 0 << 0 << u"Subtotal N/A"_s
        << u"Winning Bonus: 10"_s << u"old total"_s << 0;
    QTest::newRow("tie at max") << u"2147483647"_s << u"0"_s << u"0"_s << 0 << 2147483647
                                << u"Subtotal N/A"_s << u"Winning Bonus: 5"_s << u"old total"_s
                                << 0;
    // The lowest subtotal is a valid result: it loses, gets no bonus, and the total fits.
    QTest::newRow("min subtotal") << u"-2147483648"_s << u"0"_s << u"0"_s << 0 << 0
                                  << u"Subtotal: -2147483648"_s << u"Winning Bonus: 0"_s
                                  << u"Total: -2147483648"_s << std::numeric_limits<Integer>::min();
    // Taking 1 from the minimum overflows, so the sum keeps the minimum; with a bonus of 0 the
    // total still fits and is written.
    QTest::newRow("penalty overflow")
        << u"-2147483648"_s << u"0"_s << u"1"_s << 0 << 0 << u"Subtotal N/A"_s
        << u"Winning Bonus: 0"_s << u"Total: -2147483648"_s << 0;
    // The hang box could not be read: the guard counts as passed and its 5 points count.
    QTest::newRow("unreadable hang box counts")
        << u"1"_s << u"0"_s << u"0"_s << 4 << 0 << u"Subtotal N/A"_s << u"Winning Bonus: 10"_s
        << u"Total: 16"_s << 0;
}

void TestRecompute::recompute()
{
    QFETCH(QString, yellow);
    QFETCH(QString, red);
    QFETCH(QString, penalties);
    QFETCH(int, hangs);
    QFETCH(Integer, other);

    FakeSide side;
    side.fields = {
        {SideField::Yellow, yellow}, {SideField::Red, red}, {SideField::Penalties, penalties}};
    // Bit 4 gives the first box no answer and overrides bit 0; the second box can always be read
    // here.
    side.hangs[SideHang::First] = (hangs & 4) ? std::optional<bool>() : bool(hangs & 1);
    side.hangs[SideHang::Second] = bool(hangs & 2);
    // No row expects 12345, so a run that fails to write the stored subtotal shows up.
    Integer stored = 12345;
    tallivo::recomputeSide(side, stored, other);

    QTEST(side.captions[SideCaption::Subtotal], "subtotal");
    QTEST(side.captions[SideCaption::WinningBonus], "bonus");
    QTEST(side.captions[SideCaption::Total], "total");
    QTEST(stored, "stored");
}

void TestRecompute::errorStateIsPerRun()
{
    FakeSide side;
    side.fields[SideField::Yellow] = u"x"_s;
    Integer stored = 0;
    tallivo::recomputeSide(side, stored, 0);
    QCOMPARE(side.captions[SideCaption::Subtotal], u"Subtotal N/A"_s);

    // The next run starts clear: nothing of the earlier failure is left over.
    side.fields[SideField::Yellow] = u"3"_s;
    tallivo::recomputeSide(side, stored, 0);
    QCOMPARE(side.captions[SideCaption::Subtotal], u"Subtotal: 3"_s);
    QCOMPARE(stored, 3);

    // A caption the platform refuses to write fails its step, and so the side.
    side.failingWrites = {SideCaption::Total};
    // The field still reads 3, so the subtotal alone would succeed. The Total: 13 checked below is
    // the text of the previous run, 3 + 10, and the stored value drops from 3 to 0.
    tallivo::recomputeSide(side, stored, 0);
    QCOMPARE(side.captions[SideCaption::Subtotal], u"Subtotal N/A"_s);
    QCOMPARE(side.captions[SideCaption::Total], u"Total: 13"_s);
    QCOMPARE(stored, 0);
}

QTEST_APPLESS_MAIN(TestRecompute)
#include "tst_recompute.moc"
