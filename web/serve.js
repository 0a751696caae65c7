// The web demo's static server: the page, DOSBox-X's browser build and the set's floppy images, all from the project's build.
//
//   node serve.js [--port 8086] [--floppies DIR] [--dos DIR] [--modules DIR]
//
// Listens on 127.0.0.1 only and serves the files of its table, nothing else.
"use strict";

const fs = require("fs");
const http = require("http");
const path = require("path");

const ROOT = path.resolve(__dirname, "..");
const DEFAULTS = {
	port: 8086,
	floppies: path.join(ROOT, "build", "floppies"),
	dos: path.join(ROOT, "build", "dos"),
	modules: path.join(ROOT, "build", "node", "node_modules"),
};

const TYPES = {
	".html": "text/html; charset=utf-8",
	".js": "text/javascript; charset=utf-8",
	".wasm": "application/wasm",
	".svg": "image/svg+xml",
	".img": "application/octet-stream",
	".COM": "application/octet-stream",
};

// The set's images, disk1.img, disk2.img, ... as many as stand in a row in the folder: the
// page asks for their list, since a vendor's set has as many disks as it needs.
function diskNames(floppies) {
	const names = [];

	for (let n = 1; fs.existsSync(path.join(floppies, `disk${n}.img`)); n++)
		names.push(`disk${n}.img`);
	return names;
}

// Each address and the file behind it.
function table(o, disks) {
	const dist = path.join(o.modules, "emulators", "dist");
	const images = {};

	// Disk 1 at least: its absence is what the server reports.
	for (const name of disks.length ? disks : ["disk1.img"])
		images["/disks/" + name] = path.join(o.floppies, name);
	return {
		"/": path.join(__dirname, "web-demo", "index.html"),
		"/page.js": path.join(__dirname, "web-demo", "page.js"),
		"/favicon.svg": path.join(__dirname, "web-demo", "favicon.svg"),
		"/machine.js": path.join(__dirname, "machine.js"),
		"/emulators/emulators.js": path.join(dist, "emulators.js"),
		"/emulators/wdosbox-x.js": path.join(dist, "wdosbox-x.js"),
		"/emulators/wdosbox-x.wasm": path.join(dist, "wdosbox-x.wasm"),
		"/dos/INSTALL.COM": path.join(o.dos, "INSTALL.COM"),
		...images,
	};
}

// Resolves to the running server and its address; port 0 takes any free one.
function serve(options) {
	const o = Object.assign({}, DEFAULTS, options);
	const disks = diskNames(o.floppies);
	const files = table(o, disks);
	const list = JSON.stringify(disks);

	for (const file of Object.values(files))
		if (!fs.existsSync(file))
			return Promise.reject(new Error(`${file} is missing (make web-demo builds it)`));
	const server = http.createServer((req, res) => {
		const address = new URL(req.url, "http://127.0.0.1").pathname;
		const file = files[address];

		if (req.method === "GET" && address === "/disks/list.json") {
			res.writeHead(200, { "Content-Type": "application/json", "Cache-Control": "no-store" })
				.end(list);
			return;
		}
		if (req.method !== "GET" || !file) {
			res.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
			return;
		}
		res.writeHead(200, {
			"Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
			"Cache-Control": "no-store",
		});
		fs.createReadStream(file).pipe(res);
	});
	return new Promise((resolve, reject) => {
		server.on("error", reject);
		server.listen(o.port, "127.0.0.1", () =>
			resolve({ server, url: `http://127.0.0.1:${server.address().port}/` }));
	});
}

module.exports = { serve };

if (require.main === module) {
	const options = {};
	const args = process.argv.slice(2);

	for (let i = 0; i + 1 < args.length; i += 2) {
		const name = args[i].replace(/^--/, "");
		if (!(name in DEFAULTS)) {
			console.error(`unknown option ${args[i]}`);
			process.exit(2);
		}
		options[name] = name === "port" ? Number(args[i + 1]) : path.resolve(args[i + 1]);
	}
	serve(options).then(({ url }) => {
		console.log(`The installer in a web page: ${url}  (Ctrl-C stops the server)`);
	}, (e) => {
		console.error(e.message);
		process.exit(1);
	});
}
