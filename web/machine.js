// The DOS machine that DOSBox-X sets up, under Node (run-scenario.js) and in the web page alike.
(function (machine) {
	"use strict";

	// The floppy drives' "swap disk" of DOSBox-X: the next image of each drive's list goes in.
	machine.DISK_CHANGE_EVENT = { type: "wc-trigger-event", event: "hand_swapimg" };

	// The settings beside the autoexec. The start banner stays: without it DOSBox-X here
	// sometimes failed as its shell started.
	const SETTINGS = [
		"[sdl]", "autolock=false",
		"[dosbox]", "machine=svga_s3", "memsize=16", "fastbioslogo=true",
		"[cpu]", "core=normal", "cycles=max",
		"[mixer]", "nosound=true",
		"[speaker]", "pcspeaker=false",
	];

	// mounts: [{drive, folder, floppy}] on folders of the in-memory disk; images: [{drive, files}];
	// then the commands to run, after which DOSBox-X's shell stays. type: DOSBox-X's machine
	// setting, the VGA card by default ("hercules" or "mda" for a mono adapter).
	machine.configuration = function (mounts, images, commands, type) {
		const autoexec = ["@echo off"];
		const settings = type ? SETTINGS.map((s) => (s.startsWith("machine=") ? `machine=${type}` : s))
			: SETTINGS;

		for (const m of mounts)
			autoexec.push(`mount ${m.drive} ${m.folder}` + (m.floppy ? " -t floppy" : ""));
		for (const i of images)
			autoexec.push(`imgmount ${i.drive} ${i.files.join(" ")} -t floppy`);
		return [...settings, "[autoexec]", ...autoexec, ...commands, ""].join("\n");
	};

	// The batch file that runs the program, its settings before it, and writes its exit code to
	// L:\STATUS.TXT. ERRORLEVEL n holds for every code from n up: asked from the top, it tells the
	// code. Written by absolute path: the program's current directory outlives it.
	machine.runBatch = function (env, command) {
		const lines = ["@echo off"];

		for (const [name, value] of Object.entries(env))
			lines.push(`set ${name}=${value}`);
		lines.push(command, "if errorlevel 255 goto s255");
		for (let n = 254; n >= 1; n--)
			lines.push(`if errorlevel ${n} goto s${n}`);
		lines.push("goto s0");
		for (let n = 0; n <= 255; n++)
			lines.push(`:s${n}`, `echo ${n} >L:\\STATUS.TXT`, "goto done");
		lines.push(":done");
		return lines.map((l) => l + "\r\n").join("");
	};

	// The complete snapshots of a screen log (README, "Reading a screen log"): a header line and
	// 25 rows of text, then 25 of attributes; one still being written is left out.
	machine.snapshots = function (text) {
		const lines = text.split("\n"), shots = [];

		for (let i = 0; i < lines.length; i++)
			if (lines[i].startsWith("=== ")) {
				if (lines.length < i + 52)
					break;
				shots.push({ header: lines[i], rows: lines.slice(i + 1, i + 26) });
				i += 50;
			}
		return shots;
	};

	// A node of the tree that fsTree() gives, by its path ("L/SCREEN.LOG"); null when absent.
	machine.findNode = function (tree, path) {
		let node = tree;

		for (const part of path.split("/")) {
			node = (node.nodes || []).find((n) => n.name === part);
			if (!node)
				return null;
		}
		return node;
	};
})(typeof window === "undefined" ? module.exports : (window.dosMachine = {}));
