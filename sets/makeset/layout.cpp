/* makeset's layout: the archives over the disks in order, each split where its disk fills. */
#include <algorithm>
#include <set>

#include "makeset.h"
#include "../../install/manifest.h"

/* A split archive's parts keep its name with their number: part 2 of ANIMATOR.LZH is ANIMATO2.LZH. */
static std::string part_name(const std::string &name, int part)
{
	if (part == 1)
		return name;
	std::string digits = std::to_string(part);
	size_t dot = name.find('.');
	std::string base = name.substr(0, dot),
		    ext = dot == std::string::npos ? "" : name.substr(dot);

	// The base gives up its last letters only when the number would take it past DOS's eight: part
	// 10 of ANIMATOR.LZH is ANIMAT10.LZH, while part 2 of GAME.LZH is GAME2.LZH.
	return base.substr(0, std::min(base.size(), 8 - digits.size())) + digits + ext;
}

static Disk new_disk(const std::string &lha, bool first, const std::string &morvtest)
{
	Disk disk;

	disk.files.push_back({"LHA.EXE", lha, "the kit's archiver"});
	if (first && !morvtest.empty())
		disk.files.push_back({"MORVTEST.EXE", morvtest, "the system test"});
	// This count lets lay_out tell a disk that holds only the kit's programs from one that already
	// has an archive.
	disk.programs = disk.files.size();
	return disk;
}

// Items are taken in order and the last disk is the one being filled; packed runs parallel to
// d.items. A refusal does not stop the layout, so the caller must look at refusals before it
// writes the result.
Layout lay_out(const Description &d, const std::vector<std::vector<Member>> &packed,
	       const std::string &lha, const std::string &morvtest)
{
	const Format &f = *d.format;
	Layout out;
	std::set<std::string> names_used;

	out.disks.push_back(new_disk(lha, true, morvtest));
	for (size_t i = 0; i < d.items.size(); i++) {
		const Item &item = d.items[i];
		Disk *disk = &out.disks.back();
		auto next_disk = [&]() {
			out.disks.push_back(new_disk(lha, false, morvtest));
			// The push may move the disks in memory, so the pointer is taken afresh.
			disk = &out.disks.back();
		};

		if (item.kind == Item::NEW_DISK) {
			next_disk();
			continue;
		}
		if (item.kind == Item::GENERIC) {
			disk->manifest += manifest_keyword(MANIFEST_GENERIC) + item.question +
					  (char)MANIFEST_QUESTION_END + "\r\n";
			continue;
		}
		if (item.kind == Item::LARGE_EXAMPLES) {
			disk->manifest += std::string(manifest_keyword(MANIFEST_LARGE_EXAMPLES)) +
					  "\r\n";
			continue;
		}
		const std::vector<Member> &members = packed[i];
		size_t next = 0;
		int part = 1;

		do {
			std::string name = part_name(item.name, part);
			std::string line = name + " " + item.destination + " " + item.title +
					   "\r\n";
			std::string bytes;
			size_t first = next;

			// Names are held apart over the whole set, not per disk: part 2 of GAME.LZH clashes
			// with an archive named GAME2.LZH.
			if (names_used.count(name)) {
				refuse(d, item.line,
				       "two archives of the set would be called " + name +
					       ": rename one in the description");
				break;
			}
			/* As many members as fit go on, in order, and a disk with room takes one at least. */
			while (next < members.size() &&
			       fits(f, *disk, bytes.size() + members[next].entry.size() + 1,
				    line.size()))
				bytes += members[next++].entry;
			// Nothing fitted. A disk with an archive or manifest text gives way to a fresh one,
			// where the same part is tried again under the same number; on a disk with neither,
			// the member is refused.
			if (next == first && next < members.size()) {
				if (disk->files.size() > disk->programs ||
				    !disk->manifest.empty()) {
					next_disk();
					continue;
				}
				refuse(d, item.line,
				       "a file too large for one disk, even packed (" +
					       std::to_string(members[next].entry.size()) +
					       " bytes): " + item.source + "/" +
					       members[next].host);
				break;
			}
			if (members.empty() && !fits(f, *disk, 1, line.size())) {
				next_disk();
				continue;
			}
			names_used.insert(name);
			// The closing zero byte is the one added to the size in the fits test above. With
			// first 6 and next 10, the note counts 4 members.
			disk->files.push_back(
				{name, bytes + '\0',
				 std::to_string(next - first) + " of " + item.source});
			disk->manifest += line;
			part++;
		} while (next < members.size());
	}
	return out;
}
