// The common root of the platform's classes, so that untyped object references
// (string-list objects, error sources, event senders) can be tested for their kind.
#pragma once

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;
};
