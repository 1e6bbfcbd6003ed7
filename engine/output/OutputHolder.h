#pragma once
// Makes and opens the output for the run's output type, and owns it.
#include <memory>
#include <string>

#include "engine/output/IOutput.h"

class OutputHolder {
public:
    // Creates the output for currentSettings.outputType and opens it on
    // the run's files; opened() tells whether that worked (the output has
    // reported why not).
    void create(IInput* input, OutputSet* files, PipelineContext* context);
    bool opened() const { return opened_; }
    IOutput* output() const { return output_.get(); }

    static std::unique_ptr<IOutput> make(int outputType, IInput* input);

private:
    bool opened_ = false;
    std::unique_ptr<IOutput> output_;
};
