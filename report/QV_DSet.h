// Record sources: what a data band walks. The base class counts records and asks its
// events; a user source is driven by its events or by a record count. Also the record
// source of a band's data-source text, and the data set of the current band.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/core/Strings.h"

class TDataSet;
class TqvBand;

enum TRangeBegin { rbFirst, rbCurrent };
enum TRangeEnd { reLast, reCurrent, reCount };

using TCheckEOFEvent = std::function<void(TObject* sender, bool& eof)>;

class TqvDataset : public TComponent {
public:
    explicit TqvDataset(TComponent* owner = nullptr);

    // Before a band starts using the source, and when it no longer does.
    virtual void Init();
    virtual void Done();
    // RecNo := 0, then OnFirst.
    virtual void First();
    // RecNo + 1, then OnNext (not for the step that reaches the count of reCount).
    virtual void Next();
    // RecNo - 1, then OnPrior.
    virtual void Prior();
    // With reCount: RecNo >= RangeEndCount; OnCheckEOF may change the answer.
    virtual bool Eof();

    TRangeBegin RangeBegin = rbFirst;
    TRangeEnd RangeEnd = reLast;
    int RangeEndCount = 0;
    TNotifyEvent OnFirst;
    TNotifyEvent OnNext;
    TNotifyEvent OnPrior;
    TCheckEOFEvent OnCheckEOF;
    // 0 at the first record.
    int RecNo = 0;
};

// A source driven by its events, or yielding RangeEndCount records with reCount.
class TqvUserDataset : public TqvDataset {
public:
    using TqvDataset::TqvDataset;
};

// The record source of a data-source text: a text starting with a digit 1 to 9 is a
// count (a new user source, handed over in `owned`); any other names a component ("Name"
// in the current report's owner, or "Form.Name") that must be a record source
// (EInvalidCast otherwise); nil when the name finds nothing. Init is called on the
// source found.
TqvDataset* FindRecordSource(std::string_view text, std::unique_ptr<TqvDataset>& owned);
// The band's record source of that text (see FindRecordSource); a name that finds
// nothing leaves the band without a source.
void GetRecordSource(TqvBand& band, std::string_view text);

// The data set that names without data set resolve against: the report's Dataset, or,
// on a report page, the source of the page's data band that the current band belongs to
// (a page without such a band keeps the report's). Nil unless the source is a data-set
// adapter; an adapter without a data set raises EDSError.
TDataSet* GetDefaultDataSet();
