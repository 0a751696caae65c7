// The keys of the default installation to C: from A:, with the system test, prompt by prompt.
#ifndef TESTS_DEFAULT_RUN_H
#define TESTS_DEFAULT_RUN_H

#include <string>

const struct {
	const char *prompt;
	std::string keys;
} default_run[] = {
	{"banner", " "}, {"target_drive", "c"}, {"target_question", "y"}, {"path_entry", "\r"},
	{"path_question", "y"},
	{"source_drive", "a"}, {"source_question", "y"}, {"test_offer", "y"},
	{"continue_after_tests", "y"}, {"requirements", "y"}, {"directory_plan", "y"},
	{"settings_note", "y"}, {"done", "y"},
};

// The keys of default_run from one prompt ("": the first) up to, not including, another.
inline std::string keys_between(const std::string &from, const std::string &to)
{
	std::string keys;
	bool on = from.empty();

	for (const auto &p : default_run) {
		if (to == p.prompt)
			break;
		on = on || from == p.prompt;
		if (on)
			keys += p.keys;
	}
	return keys;
}

inline std::string keys_up_to(const std::string &prompt)
{
	return keys_between("", prompt);
}

#endif
