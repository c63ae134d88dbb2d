#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/ExitCodes.h"

namespace quenzel::cli {

// One sub-command: it owns the options the parser fills, so it is neither
// copied nor moved once registered.
class Command {
  public:
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    virtual ~Command() = default;

    // Whether the command line named this sub-command.
    bool Chosen() const { return command_->parsed(); }
    // Whether it restores or names the interrupted transforms itself; for the
    // others the program names them before they run.
    virtual bool HandlesInterruptedFiles() const { return false; }
    virtual Outcome Run() = 0;

  protected:
    Command(CLI::App& parent, const std::string& name, const std::string& description)
        : command_(parent.add_subcommand(name, description)) {}
    CLI::App& Options() const { return *command_; }

  private:
    CLI::App* command_;
};

// The registered sub-commands, kept where the parser's pointers into them stay valid.
class CommandList {
  public:
    template <typename C, typename... Args>
    void Add(Args&&... args) {
        commands_.push_back(std::make_unique<C>(std::forward<Args>(args)...));
    }
    // The one the command line named; nullptr before parsing.
    Command* Chosen() const {
        for (const auto& command : commands_) {
            if (command->Chosen()) {
                return command.get();
            }
        }
        return nullptr;
    }

  private:
    std::vector<std::unique_ptr<Command>> commands_;
};

}  // namespace quenzel::cli
